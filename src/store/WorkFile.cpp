// Unnamed work files on Linux's O_TMPFILE, with an unlinked named file where
// the file system does not offer it.
#include "store/WorkFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "store/FileFailure.h"
#include "store/PrivateFolder.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

[[noreturn]] void IoError() { ThrowFileError("work file"); }

// Owner-only whatever the umask narrowed the mode to. A file system that keeps no
// modes was reported with its folder; a mode that cannot be set is harmless as long
// as nobody else can read the file.
void KeepToOwner(int fd) {
  if (::fchmod(fd, 0600) == 0) return;
  const int err = errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (st.st_mode & 077) != 0) {
    ::close(fd);
    ThrowFileError("work file", err);
  }
}

// An unnamed file in the folder open on dirFd; a named one, unlinked at once, where
// the file system has no unnamed files. O_EXCL: the file can never be linked into a
// folder later.
int CreateAt(int dirFd, const std::filesystem::path& shownAs) {
  int fd = ::openat(dirFd, ".", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".lockleaf-work-file-";
    unsigned char r[6] = {};
    if (::getentropy(r, sizeof r) != 0) r[0] = static_cast<unsigned char>(attempt);
    for (unsigned char c : r) name += kChars[c % (sizeof kChars - 1)];
    fd = ::openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::unlinkat(dirFd, name.c_str(), 0);
      return fd;
    }
    if (errno != EEXIST) break;
  }
  ThrowFileError(shownAs);
}

}  // namespace

WorkFile WorkFile::Create(const PrivateFolder& folder) {
  if (folder.Descriptor() < 0) ThrowFileError(folder.Path(), EBADF);
  const int fd = CreateAt(folder.Descriptor(), folder.Path());
  KeepToOwner(fd);
  return WorkFile(fd);
}

WorkFile WorkFile::Create(const std::filesystem::path& folder) {
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) ThrowFileError(folder);
  int fd = -1;
  try {
    fd = CreateAt(dirFd, folder);
  } catch (...) {
    ::close(dirFd);
    throw;
  }
  ::close(dirFd);
  KeepToOwner(fd);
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

namespace {

// Fills into by reading at done bytes in until the end; short reads and
// interruptions are retried.
template <typename ReadAt>
long long ReadWhole(std::span<char> into, ReadAt readAt) {
  std::size_t done = 0;
  while (done < into.size()) {
    const ssize_t n = readAt(into.data() + done, into.size() - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

}  // namespace

long long ReadFull(int fd, std::span<char> into) {
  return ReadWhole(into, [fd](char* at, std::size_t size, std::size_t) { return ::read(fd, at, size); });
}

long long ReadFullAt(int fd, std::uint64_t offset, std::span<char> into) {
  return ReadWhole(into, [fd, offset](char* at, std::size_t size, std::size_t done) {
    return ::pread(fd, at, size, static_cast<off_t>(offset + done));
  });
}

}  // namespace lockleaf::store
