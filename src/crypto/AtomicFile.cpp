// Atomic replacement of a file through a synced temporary file and rename.
// The temporary file is unnamed (O_TMPFILE) until Commit, so a crash before
// then leaves nothing behind; it gets a name only for the instant between
// linking it into the folder and renaming it over the target.
#include "crypto/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

namespace lockleaf::crypto {

namespace {

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

std::filesystem::path FolderOf(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// A name for the temporary file beside the target, not taken at the time of the call.
std::string TempPattern(const std::filesystem::path& target) {
  std::string leaf(".");
  leaf.append(target.filename().string()).append(".tmp-XXXXXX");
  return (FolderOf(target) / leaf).string();
}

// Gives an unnamed file a fresh name in its folder. Linking through
// /proc/self/fd needs no privilege; AT_EMPTY_PATH is tried where /proc is missing.
bool LinkUnnamed(int fd, const std::filesystem::path& target, std::filesystem::path& linked) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempPattern(target);
    // mktemp-style name only: linkat fails with EEXIST instead of following a
    // name that appeared meanwhile, so the race is harmless.
    for (auto it = name.end() - 6; it != name.end(); ++it) {
      static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
      unsigned r = 0;
      if (::getentropy(&r, sizeof r) != 0) r = static_cast<unsigned>(::getpid()) * 2654435761u + unsigned(attempt);
      *it = kChars[r % (sizeof kChars - 1)];
    }
    int rc = ::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno != EEXIST) rc = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    if (rc == 0) {
      linked = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target, NewFileMode mode) : target_(target) {
  // An unnamed file can be linked later only through /proc (or with a
  // privilege): without /proc, a named temporary file from the start.
  if (::access("/proc/self/fd", F_OK) == 0)
    fd_ = ::open(FolderOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // File systems without unnamed files: a named temporary file instead.
    const std::string pattern = TempPattern(target);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ < 0) Fail("create temporary file");
    temp_ = name.data();
  }
  struct stat st {};
  if (mode == NewFileMode::kAlwaysOwnerOnly) {
    ::fchmod(fd_, 0600);  // also drops set-id and sticky bits a replaced file had
  } else if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::fchmod(fd_, st.st_mode & 07777);
  } else if (mode == NewFileMode::kUmaskDefault) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  } else {
    ::fchmod(fd_, 0600);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

void AtomicFile::Write(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("write");
    }
    data += n;
    size -= std::size_t(n);
  }
}

void AtomicFile::Commit() {
  if (fd_ < 0) {
    errno = EBADF;
    Fail("commit");
  }
  if (::fsync(fd_) != 0) Fail("fsync");
  if (temp_.empty() && !LinkUnnamed(fd_, target_, temp_)) Fail("link temporary file");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("close");
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("rename");
  committed_ = true;
  const int dfd = ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace lockleaf::crypto
