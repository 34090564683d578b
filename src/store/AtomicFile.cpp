// The store's atomic file: crypto::AtomicFile reporting StoreError.
#include "store/AtomicFile.h"

#include <string>

#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

// The base class reports failures through this function; the message is kept and the integer
// argument dropped.
void RaiseStoreError(const std::string& message, int) { throw StoreError(message); }

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target, crypto::NewFileMode mode,
                                   const crypto::FileCalls& calls)
    : crypto::AtomicFile(target, mode, RaiseStoreError, calls) {}

void WriteSecretFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  // The owner-only mode applies even when the target exists with wider permissions.
  AtomicFileWriter file(target, crypto::NewFileMode::kAlwaysOwnerOnly);
  file.Write(bytes);
  file.Commit();
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFileWriter file(target);
  file.Write(bytes);
  // Only this step replaces the target; if Write throws first, the writer is destroyed uncommitted
  // and the old file stays.
  file.Commit();
}

}  // namespace lockleaf::store
