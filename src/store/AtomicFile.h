// Replacing user files safely: the new content goes to a temporary file in the
// same folder, is flushed to disk and renamed over the old file, so a crash or
// a full disk leaves either the old file or the new one.
#pragma once

#include <filesystem>
#include <string_view>

namespace lockleaf::store {

// Streams content into a temporary file beside the target; Commit() renames it
// over the target. Destroyed without Commit(), it removes the temporary file.
class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::filesystem::path target);  // throws StoreError
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();

  void Write(std::string_view bytes);  // throws StoreError
  void Commit();                       // throws StoreError; the target is then replaced

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
};

// Writes the whole content atomically. Throws StoreError(kFileIoError).
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes);

}  // namespace lockleaf::store
