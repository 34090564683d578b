// Writing a file so that it appears only when complete: an unnamed file in
// the target's folder (a named temporary one where the file system has no
// unnamed files), synced, then linked and renamed over the target, and the
// folder synced so that the rename itself survives a power cut. Every program
// file that replaces another goes through this one class.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace lockleaf::crypto {

// Permissions of a file that did not exist before; an existing target keeps its own
// unless the mode says otherwise.
enum class NewFileMode {
  kOwnerOnly,        // 0600: encrypted work files
  kUmaskDefault,     // 0666 less the umask: files the user handles like any other
  kAlwaysOwnerOnly,  // 0600 even when the file it replaces was readable by others
};

// "File IO error: <file>: <what errno says>", the text every refused read or write
// shows; the first part stays the same so that users and scripts can recognise it.
std::string FileIoMessage(const std::filesystem::path& file, int err);

// The system calls of an atomic write, one virtual each, so that a test can record
// their order or make one of them fail. Each returns what the call returns and
// leaves errno set on failure.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  virtual int OpenUnnamed(const char* folder, mode_t mode) const;  // O_TMPFILE
  virtual int MakeNamed(char* pattern) const;                       // mkostemp
  virtual int ChangeMode(int fd, mode_t mode) const;                // fchmod
  virtual ssize_t Write(int fd, const void* data, std::size_t size) const;
  virtual int SyncFile(int fd) const;                               // fsync
  virtual int LinkUnnamed(int fd, const char* name) const;          // linkat
  virtual int Close(int fd) const;
  virtual int Rename(const char* from, const char* to) const;
  // Opens the folder and syncs it. A folder that cannot be opened for reading, or a
  // file system that cannot sync folders, counts as done: there is nothing more to do.
  virtual int SyncFolder(const char* folder) const;
  virtual int Unlink(const char* name) const;

  // The real calls.
  static const FileCalls& System();
};

// A failed file operation: the error code, and FileIoMessage as what().
class FileError : public std::system_error {
 public:
  FileError(int err, std::string message)
      : std::system_error(err, std::generic_category()), message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Failures throw what `raise` throws for the message; by default a FileError.
using RaiseFileError = void (*)(const std::string& message, int err);

class AtomicFile {
 public:
  // Creates the temporary file.
  explicit AtomicFile(const std::filesystem::path& target, NewFileMode mode = NewFileMode::kOwnerOnly,
                      RaiseFileError raise = nullptr, const FileCalls& calls = FileCalls::System());
  // Removes the temporary file unless Commit succeeded.
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  void Write(const std::uint8_t* data, std::size_t size);
  void Write(std::string_view bytes) { Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); }
  // The temporary file, open for reading and writing, so that what was written
  // can be read back (with pread) before Commit. -1 after Commit.
  int Descriptor() const { return fd_; }
  // Syncs the file, renames it over the target and syncs the folder. The file is
  // spent afterwards, whether Commit succeeded or not.
  void Commit();

 private:
  [[noreturn]] void Fail(int err) const;
  void SetMode(NewFileMode mode);

  std::filesystem::path target_;
  std::filesystem::path temp_;  // empty while the file has no name
  RaiseFileError raise_;
  const FileCalls& calls_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace lockleaf::crypto
