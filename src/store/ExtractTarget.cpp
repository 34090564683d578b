// Safe places for extracted entries, by descriptor from the target folder down.
#include "store/ExtractTarget.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "store/FileNames.h"

namespace lockleaf::store {
namespace {

constexpr std::size_t kDefaultNameMax = 255;

std::size_t NameMax(int folderFd) {
  const long max = ::fpathconf(folderFd, _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMax;
}

// Renames without replacing; where the file system cannot, a hard link (which
// never replaces either) and the removal of the old name do the same.
int RenameNoReplace(int folderFd, const std::string& from, const std::string& to) {
  if (::renameat2(folderFd, from.c_str(), folderFd, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only these errors mean that the call or its flag is not supported; any other, EEXIST above
  // all, goes back with errno untouched, because Place reads it to decide whether to try another
  // name.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return -1;
  if (::linkat(folderFd, from.c_str(), folderFd, to.c_str(), 0) != 0) return -1;
  ::unlinkat(folderFd, from.c_str(), 0);
  return 0;
}

}  // namespace

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool UniqueFd::Close() {
  const int fd = fd_;
  // Cleared before closing, even if close fails, so that the destructor cannot close the same
  // number again after the system has given it to another file.
  fd_ = -1;
  return fd < 0 || ::close(fd) == 0;
}

std::optional<EntryPath> SplitEntryName(std::string_view name, bool folderEntry) {
  if (name.empty() || name.front() == '/') return std::nullopt;
  if (!folderEntry && name.back() == '/') return std::nullopt;
  std::vector<std::string> parts;
  std::size_t start = 0;
  // A trailing slash leaves start equal to size(), which substr accepts and answers with an empty
  // part; one past that ends the loop. For a file, "a//./b/c.txt" gives the folders a and b and
  // the leaf c.txt.
  while (start <= name.size()) {
    std::size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    const std::string_view part = name.substr(start, slash - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = slash + 1;
  }
  EntryPath path;
  if (!folderEntry) {
    if (parts.empty()) return std::nullopt;
    path.leaf = std::move(parts.back());
    parts.pop_back();
  }
  for (auto& part : parts) path.folders.push_back(CutName(part, kDefaultNameMax));
  return path;
}

UniqueFd OpenEntryFolder(int rootFd, const std::vector<std::string>& parts) {
  UniqueFd at(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
  for (const auto& part : parts) {
    if (at.get() < 0) return at;
    // O_NOFOLLOW covers just the last component of a path, so opening one part at a time makes it
    // hold for each of them.
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(at.get(), part.c_str(), flags);
    if (next < 0 && errno == ENOENT) {
      if (::mkdirat(at.get(), part.c_str(), 0700) != 0 && errno != EEXIST) return UniqueFd();
      next = ::openat(at.get(), part.c_str(), flags);
    }
    at = UniqueFd(next);
  }
  return at;
}

PartFile PartFile::Create(int folderFd, bool unnamed) {
  // An unnamed file is given its name through /proc; without /proc it could
  // never be named.
  if (unnamed && ::access("/proc/self/fd", X_OK) == 0) {
    UniqueFd fd(::openat(folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return PartFile(folderFd, std::move(fd), {});
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned long long tag = 0;
    if (::getrandom(&tag, sizeof tag, 0) != sizeof tag) tag = static_cast<unsigned long long>(::getpid()) + attempt;
    std::string name = ".lockleaf-part-" + std::to_string(tag);
    UniqueFd fd(::openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // Only a taken name is worth another tag. On other errors the name is kept but the descriptor
    // is invalid, which stops the destructor from unlinking a file not created here.
    if (fd.get() >= 0 || errno != EEXIST) return PartFile(folderFd, std::move(fd), std::move(name));
  }
  return PartFile(folderFd, UniqueFd(), {});
}

PartFile::~PartFile() {
  // folderFd_ is borrowed, so it must stay open until this object is gone. An unnamed file needs
  // no removal: it vanishes with its last descriptor.
  if (!placed_ && !name_.empty() && fd_.get() >= 0) ::unlinkat(folderFd_, name_.c_str(), 0);
}

int PartFile::Link(const std::string& to) const {
  if (name_.empty()) {
    // A link never replaces what is there.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    // The /proc entry is a symbolic link; without AT_SYMLINK_FOLLOW the link itself would be
    // linked, not the open file.
    return ::linkat(AT_FDCWD, self.c_str(), folderFd_, to.c_str(), AT_SYMLINK_FOLLOW);
  }
  return RenameNoReplace(folderFd_, name_, to);
}

std::optional<std::string> PartFile::Place(const std::string& leaf, int& next) {
  const std::size_t max = NameMax(folderFd_);
  // With next starting at 1, three files named a.txt become "a.txt" (next stays 1), "a (2).txt"
  // (next becomes 3) and "a (3).txt", the last without trying the plain name again.
  if (leaf.size() <= max && next <= 2) {
    if (Link(leaf) == 0) {
      placed_ = true;
      return leaf;
    }
    if (errno != EEXIST && errno != ENAMETOOLONG) return std::nullopt;
  }
  for (next = std::max(next, 2); next < INT_MAX; ++next) {
    const std::string numbered = NumberedName(leaf, next, max);
    if (Link(numbered) == 0) {
      placed_ = true;
      ++next;
      return numbered;
    }
    if (errno != EEXIST) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

}  // namespace lockleaf::store
