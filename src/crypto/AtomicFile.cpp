// Atomic replacement of a file through a synced temporary file and rename.
// The temporary file is unnamed (O_TMPFILE) until Commit, so a crash before
// then leaves nothing behind; it gets a name only for the instant between
// linking it into the folder and renaming it over the target.
#include "crypto/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace lockleaf::crypto {

namespace {

std::filesystem::path FolderOf(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// A name for the temporary file beside the target, not taken at the time of the call.
std::string TempPattern(const std::filesystem::path& target) {
  std::string leaf(".");
  leaf.append(target.filename().string()).append(".tmp-XXXXXX");
  return (FolderOf(target) / leaf).string();
}

// Gives an unnamed file a fresh name in its folder. linkat fails with EEXIST
// instead of following a name that appeared meanwhile, so a guessed name is safe.
bool LinkUnnamed(const FileCalls& calls, int fd, const std::filesystem::path& target,
                 std::filesystem::path& linked) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempPattern(target);
    for (auto it = name.end() - 6; it != name.end(); ++it) {
      unsigned r = 0;
      if (::getentropy(&r, sizeof r) != 0) r = static_cast<unsigned>(::getpid()) * 2654435761u + unsigned(attempt);
      *it = kChars[r % (sizeof kChars - 1)];
    }
    if (calls.LinkUnnamed(fd, name.c_str()) == 0) {
      linked = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

[[noreturn]] void RaiseSystemError(const std::string& message, int err) {
  throw FileError(err, message);
}

}  // namespace

std::string FileIoMessage(const std::filesystem::path& file, int err) {
  // The same words as the file encryption's own error, then what happened.
  return "File IO error: " + file.string() + ": " + std::generic_category().message(err);
}

int FileCalls::OpenUnnamed(const char* folder, mode_t mode) const {
  return ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}
int FileCalls::MakeNamed(char* pattern) const { return ::mkostemp(pattern, O_CLOEXEC); }
int FileCalls::ChangeMode(int fd, mode_t mode) const { return ::fchmod(fd, mode); }
ssize_t FileCalls::Write(int fd, const void* data, std::size_t size) const { return ::write(fd, data, size); }
int FileCalls::SyncFile(int fd) const { return ::fsync(fd); }
int FileCalls::LinkUnnamed(int fd, const char* name) const {
  // Through /proc no privilege is needed; AT_EMPTY_PATH where /proc is missing.
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  const int rc = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name, AT_SYMLINK_FOLLOW);
  if (rc == 0 || errno == EEXIST) return rc;
  return ::linkat(fd, "", AT_FDCWD, name, AT_EMPTY_PATH);
}
int FileCalls::Close(int fd) const { return ::close(fd); }
int FileCalls::Rename(const char* from, const char* to) const { return ::rename(from, to); }
int FileCalls::SyncFolder(const char* folder) const {
  const int dfd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return errno == EACCES ? 0 : -1;
  int rc = ::fsync(dfd);
  if (rc != 0 && (errno == EINVAL || errno == EROFS)) rc = 0;
  const int err = errno;
  ::close(dfd);
  errno = err;
  return rc;
}
int FileCalls::Unlink(const char* name) const { return ::unlink(name); }

const FileCalls& FileCalls::System() {
  static const FileCalls system;
  return system;
}

AtomicFile::AtomicFile(const std::filesystem::path& target, NewFileMode mode, RaiseFileError raise,
                       const FileCalls& calls)
    : target_(target), raise_(raise ? raise : RaiseSystemError), calls_(calls) {
  // An unnamed file can be linked later only through /proc (or with a
  // privilege): without /proc, a named temporary file from the start.
  if (::access("/proc/self/fd", F_OK) == 0) fd_ = calls_.OpenUnnamed(FolderOf(target).c_str(), 0600);
  if (fd_ < 0) {
    // Missing folders and refused ones fail the same way the named file does.
    std::string pattern = TempPattern(target);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = calls_.MakeNamed(name.data());
    if (fd_ < 0) Fail(errno);
    temp_ = name.data();
  }
  SetMode(mode);
}

void AtomicFile::SetMode(NewFileMode mode) {
  struct stat st {};
  mode_t wanted = 0600;
  if (mode == NewFileMode::kAlwaysOwnerOnly) {
    wanted = 0600;  // also drops set-id and sticky bits a replaced file had
  } else if (::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    wanted = st.st_mode & 07777;
  } else if (mode == NewFileMode::kUmaskDefault) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    wanted = 0666 & ~mask;
  }
  if (calls_.ChangeMode(fd_, wanted) == 0) return;
  // Some file systems (FAT, some network mounts) refuse modes. That is harmless
  // unless the file would end up readable by others: it was made 0600 less the
  // umask, so only a secret that could not be kept to its owner is refused.
  const int err = errno;
  if ((wanted & 077) != 0) return;
  if (::fstat(fd_, &st) == 0 && (st.st_mode & 077) == 0) return;
  Fail(err);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) calls_.Close(fd_);
  if (!committed_ && !temp_.empty()) calls_.Unlink(temp_.c_str());
}

void AtomicFile::Fail(int err) const {
  raise_(FileIoMessage(target_, err), err);
  RaiseSystemError(FileIoMessage(target_, err), err);  // a hook that returned
}

void AtomicFile::Write(const std::uint8_t* data, std::size_t size) {
  if (fd_ < 0) Fail(EBADF);
  while (size > 0) {
    const ssize_t n = calls_.Write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    data += n;
    size -= std::size_t(n);
  }
}

void AtomicFile::Commit() {
  if (fd_ < 0) Fail(EBADF);
  const int fd = fd_;
  fd_ = -1;
  // The data must be on disk before the name points at it: a rename that reaches
  // the disk first leaves an empty or partial file after a power cut.
  if (calls_.SyncFile(fd) != 0 || (temp_.empty() && !LinkUnnamed(calls_, fd, target_, temp_))) {
    const int err = errno;
    calls_.Close(fd);
    Fail(err);
  }
  if (calls_.Close(fd) != 0) Fail(errno);
  if (calls_.Rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
  committed_ = true;
  // The new name is durable only once the folder is synced.
  if (calls_.SyncFolder(FolderOf(target_).c_str()) != 0) Fail(errno);
}

}  // namespace lockleaf::crypto
