// Unnamed work files on Linux's O_TMPFILE, with an unlinked named file where
// the file system does not offer it.
#include "store/WorkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

[[noreturn]] void IoError() { throw StoreError(std::string(kFileIoError)); }

}  // namespace

WorkFile WorkFile::Create(const std::filesystem::path& folder) {
  // O_EXCL: the file can never be linked into a folder later.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string pattern = (folder / ".lockleaf-work-file-XXXXXX").string();
    fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) IoError();
    ::unlink(pattern.c_str());
  }
  // The mode given to open is reduced by the umask; owner-only whatever it is.
  ::fchmod(fd, 0600);
  return WorkFile(fd);
}

WorkFile& WorkFile::operator=(WorkFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

WorkFile::~WorkFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint64_t WorkFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) IoError();
  return static_cast<std::uint64_t>(st.st_size);
}

void WorkFile::Append(std::string_view bytes) const {
  if (fd_ < 0 || ::lseek(fd_, 0, SEEK_END) < 0 || !WriteAll(fd_, bytes)) IoError();
}

std::size_t WorkFile::ReadAt(std::uint64_t offset, std::span<char> into) const {
  const long long n = ReadFullAt(fd_, offset, into);
  if (n < 0) IoError();
  return static_cast<std::size_t>(n);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

long long ReadFullAt(int fd, std::uint64_t offset, std::span<char> into) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = ::pread(fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

}  // namespace lockleaf::store
