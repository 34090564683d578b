// The private folder of one run: creation without following links, the run's lock,
// removal of crashed runs' leftovers, and wiping removal.
#include "store/PrivateFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;

// Lives inside each private folder; a run holds an exclusive flock on it.
constexpr std::string_view kLockName = ".lockleaf-lock";
constexpr std::string_view kSuffixChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;  // what mkdtemp puts for "XXXXXX"

// A real folder (not a link) that belongs to this user.
bool IsOwnFolder(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The lock of a folder, taken without blocking; -1 when another run holds it or it
// cannot be opened. `create`: make the lock file when it is missing.
int TakeLock(const fs::path& folder, bool create) {
  const fs::path lock = folder / kLockName;
  const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  const int fd = ::open(lock.c_str(), flags, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  ::fchmod(fd, 0600);
  return fd;
}

bool IsCrashSibling(std::string_view name, std::string_view base) {
  if (name.size() != base.size() + 1 + kSuffixLength) return false;
  if (name.substr(0, base.size()) != base || name[base.size()] != '-') return false;
  return name.substr(base.size() + 1).find_first_not_of(kSuffixChars) == std::string_view::npos;
}

// Removes the folders "<base>-XXXXXX" in parent whose lock nobody holds. A folder
// without a lock file is left alone: it may be another copy's, made a moment ago.
void RemoveCrashSiblings(const fs::path& parent, std::string_view base) {
  std::error_code ec;
  std::vector<fs::path> stale;
  for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsCrashSibling(name, base) || !IsOwnFolder(it->path())) continue;
    const int fd = TakeLock(it->path(), false);
    if (fd < 0) continue;
    stale.push_back(it->path());
    ::close(fd);
  }
  for (const fs::path& p : stale) WipeAndRemove(p);
}

void WipeFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 &&
      static_cast<std::uintmax_t>(st.st_size) <= kWipeLimit) {
    static const char zeros[65536] = {};
    auto left = static_cast<std::uintmax_t>(st.st_size);
    while (left > 0) {
      const std::size_t n = left < sizeof zeros ? static_cast<std::size_t>(left) : sizeof zeros;
      const ssize_t written = ::write(fd, zeros, n);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) break;
      left -= static_cast<std::uintmax_t>(written);
    }
    ::fdatasync(fd);
  }
  ::close(fd);
}

void RemoveEntries(const fs::path& folder, bool keepLock, const fs::path& keep = {}) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (keepLock && it->path().filename() == kLockName) continue;
    if (!keep.empty() && it->path() == keep) continue;
    entries.push_back(it->path());
  }
  for (const fs::path& p : entries) WipeAndRemove(p);
}

}  // namespace

void WipeAndRemove(const fs::path& path) noexcept {
  try {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
      RemoveEntries(path, false);
      ::rmdir(path.c_str());
      return;
    }
    if (S_ISREG(st.st_mode)) WipeFile(path);
    ::unlink(path.c_str());
  } catch (...) {
  }
}

bool MakeOwnerOnly(const fs::path& path) noexcept {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  return ::chmod(path.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600) == 0;
}

PrivateFolder PrivateFolder::Create(const fs::path& wanted) {
  fs::path target = wanted;
  while (!target.empty() && !target.has_filename()) target = target.parent_path();  // "temp/" -> "temp"
  if (target.empty()) throw StoreError("No folder for temporary files");
  const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string base = target.filename().string();
  RemoveCrashSiblings(parent, base);

  // The wanted folder: made when missing, taken over when it is ours and unlocked.
  if (::mkdir(target.c_str(), 0700) == 0 || errno == EEXIST) {
    if (IsOwnFolder(target)) {
      const int fd = TakeLock(target, true);
      if (fd >= 0) {
        ::chmod(target.c_str(), 0700);
        PrivateFolder folder(target, fd);
        folder.Empty();  // a crashed run's files, or an older version's
        return folder;
      }
    }
  }
  // Refused or busy: a fresh folder beside it.
  std::string pattern = (parent / (base + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw StoreError(std::string(kFileIoError));
  fs::path fresh(pattern);
  ::chmod(fresh.c_str(), 0700);
  const int fd = TakeLock(fresh, true);
  if (fd < 0) {
    ::rmdir(fresh.c_str());
    throw StoreError(std::string(kFileIoError));
  }
  return PrivateFolder(fresh, fd);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)), lockFd_(other.lockFd_) {
  other.path_.clear();
  other.lockFd_ = -1;
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    lockFd_ = other.lockFd_;
    other.path_.clear();
    other.lockFd_ = -1;
  }
  return *this;
}

PrivateFolder::~PrivateFolder() { Remove(); }

void PrivateFolder::Empty(const fs::path& keep) const {
  if (lockFd_ < 0) return;
  try {
    RemoveEntries(path_, true, keep);
  } catch (...) {
  }
}

fs::path PrivateFolder::MakeSubfolder(std::string_view prefix) const {
  std::string pattern = (path_ / (std::string(prefix) + "XXXXXX")).string();
  if (lockFd_ < 0 || ::mkdtemp(pattern.data()) == nullptr) throw StoreError(std::string(kFileIoError));
  ::chmod(pattern.c_str(), 0700);
  return fs::path(pattern);
}

void PrivateFolder::Remove() noexcept {
  if (lockFd_ < 0) return;
  Empty();
  ::unlink((path_ / kLockName).c_str());
  ::rmdir(path_.c_str());
  ::close(lockFd_);
  lockFd_ = -1;
  path_.clear();
}

}  // namespace lockleaf::store
