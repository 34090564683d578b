// Replacing user files safely: the new content goes to a temporary file in the
// same folder, is flushed to disk and renamed over the old file, so a crash or
// a full disk leaves either the old file or the new one.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace lockleaf::crypto {
class AtomicFile;
}

namespace lockleaf::store {

// The cryptography layer's atomic file with the store's error and permissions: a new
// file gets 0666 less the umask, an existing one keeps its permissions. Destroyed
// without Commit(), it removes the temporary file.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(const std::filesystem::path& target);  // throws StoreError
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  void Write(std::string_view bytes);  // throws StoreError
  // The temporary file, readable with pread, so a writer can check what it
  // wrote before the target is replaced; -1 once committed.
  int Descriptor() const;
  void Commit();                       // throws StoreError; the target is then replaced

 private:
  std::unique_ptr<crypto::AtomicFile> file_;
};

// Writes the whole content atomically. Throws StoreError(kFileIoError).
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);
// The same for files that hold secrets: the result is owner-only (0600) whatever
// the umask and whatever the permissions of the file it replaces.
void WriteSecretFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace lockleaf::store
