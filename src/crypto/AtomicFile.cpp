// Atomic replacement of a file through a synced temporary file and rename.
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
[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }
}  // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target, NewFileMode mode) : target_(target) {
  const std::filesystem::path dir = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string leaf(".");
  leaf.append(target.filename().string()).append(".tmp-XXXXXX");
  const std::string pattern = (dir / leaf).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd_ < 0) Fail("create temporary file");
  temp_ = name.data();
  // mkostemp creates the file 0600, which is what kOwnerOnly asks for.
  struct stat st {};
  if (mode == NewFileMode::kAlwaysOwnerOnly) {
    ::fchmod(fd_, 0600);  // also drops set-id and sticky bits a replaced file had
  } else if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ::fchmod(fd_, st.st_mode & 07777);
  } else if (mode == NewFileMode::kUmaskDefault) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
  }
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_.c_str());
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
  if (::fsync(fd_) != 0) Fail("fsync");
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) Fail("close");
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("rename");
  committed_ = true;
  const std::filesystem::path dir = target_.has_parent_path() ? target_.parent_path() : std::filesystem::path(".");
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

}  // namespace lockleaf::crypto
