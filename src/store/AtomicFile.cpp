// Atomic replacement of user files, on the cryptography layer's atomic file.
#include "store/AtomicFile.h"

#include <cstdint>
#include <string>
#include <system_error>

#include "crypto/AtomicFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

// Every failure of the file system reaches the user as the one file error.
template <class Step>
auto FileStep(Step&& step) {
  try {
    return step();
  } catch (const std::system_error&) {
    throw StoreError(std::string(kFileIoError));
  }
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::filesystem::path& target)
    : file_(FileStep([&] { return std::make_unique<crypto::AtomicFile>(target, crypto::NewFileMode::kUmaskDefault); })) {}

AtomicFileWriter::~AtomicFileWriter() = default;

void AtomicFileWriter::Write(std::string_view bytes) {
  if (!file_) throw StoreError(std::string(kFileIoError));
  FileStep([&] { file_->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); });
}

int AtomicFileWriter::Descriptor() const { return file_ ? file_->Descriptor() : -1; }

void AtomicFileWriter::Commit() {
  if (!file_) throw StoreError(std::string(kFileIoError));
  // Whatever happens, the writer is spent: the temporary file goes with it.
  const std::unique_ptr<crypto::AtomicFile> file = std::move(file_);
  FileStep([&] { file->Commit(); });
}

void WriteSecretFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  FileStep([&] {
    crypto::AtomicFile file(target, crypto::NewFileMode::kAlwaysOwnerOnly);
    file.Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    file.Commit();
  });
}

void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
  AtomicFileWriter writer(target);
  writer.Write(bytes);
  writer.Commit();
}

}  // namespace lockleaf::store
