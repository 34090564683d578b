// Replacing user files safely: the new content goes to a temporary file in the
// same folder, is flushed to disk and renamed over the old file, so a crash or
// a full disk leaves either the old file or the new one. The rules live in
// crypto::AtomicFile; this is the same class with the store's permissions and
// failure type.
#pragma once

#include <filesystem>
#include <string_view>

#include "crypto/AtomicFile.h"

namespace lockleaf::store {

// A new file gets 0666 less the umask, an existing one keeps its permissions.
// Destroyed without Commit(), it removes the temporary file. Failures throw
// StoreError("File IO error: <target>: <cause>").
class AtomicFileWriter : public crypto::AtomicFile {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& target,
                            crypto::NewFileMode mode = crypto::NewFileMode::kUmaskDefault,
                            const crypto::FileCalls& calls = crypto::FileCalls::System());
};

// Writes the whole content atomically. Throws StoreError with the cause.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);
// The same for files that hold secrets: the result is owner-only (0600) whatever
// the umask and whatever the permissions of the file it replaces.
void WriteSecretFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace lockleaf::store
