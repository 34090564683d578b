// Writing a file so that it appears only when complete: an unnamed file in
// the target's folder (a named temporary one where the file system has no
// unnamed files), synced, then linked and renamed over the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace lockleaf::crypto {

// Permissions of a file that did not exist before; an existing target keeps its own
// unless the mode says otherwise.
enum class NewFileMode {
  kOwnerOnly,      // 0600: encrypted work files
  kUmaskDefault,   // 0666 less the umask: files the user handles like any other
  kAlwaysOwnerOnly,  // 0600 even when the file it replaces was readable by others
};

class AtomicFile {
 public:
  // Creates the temporary file; throws std::system_error on failure.
  explicit AtomicFile(const std::filesystem::path& target, NewFileMode mode = NewFileMode::kOwnerOnly);
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(const std::uint8_t* data, std::size_t size);
  // The temporary file, open for reading and writing, so that what was written
  // can be read back (with pread) before Commit. -1 after Commit.
  int Descriptor() const { return fd_; }
  // Syncs, renames over the target and syncs the folder.
  void Commit();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty while the file has no name
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace lockleaf::crypto
