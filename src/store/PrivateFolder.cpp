// The private folder of one run: creation without following links, the run's lock,
// removal of crashed runs' leftovers, and wiping removal, each step relative to a
// folder descriptor opened once.
#include "store/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "store/FileFailure.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;

// Lives inside each private folder; a run holds an exclusive flock on it.
constexpr const char* kLockName = ".lockleaf-lock";
constexpr std::string_view kWorkStem = ".lockleaf-work-";
// A fresh folder is made under this stem and renamed to its real name only once its
// lock is held, so a sweep by another run never finds it unlocked and takes it for a
// dead run's.
constexpr std::string_view kClaimStem = ".lockleaf-new-";
constexpr std::string_view kSuffixChars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kSuffixLength = 6;  // as mkdtemp's "XXXXXX"
// A folder without a lock this old is a run that died between making and locking it.
constexpr auto kGrace = std::chrono::minutes(1);
// Deeper trees are not ours: nothing the program makes nests this far.
constexpr int kMaxDepth = 64;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Fd OpenFolderAt(int parentFd, const char* name) {
  return Fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A real folder (not a link; O_NOFOLLOW saw to that) that belongs to this user.
bool IsOwnFolder(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The names in an open folder, "." and ".." left out.
std::vector<std::string> NamesIn(int dirFd) {
  std::vector<std::string> names;
  const int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
  if (dup < 0) return names;
  DIR* dir = ::fdopendir(dup);
  if (dir == nullptr) {
    ::close(dup);
    return names;
  }
  ::rewinddir(dir);  // the duplicate shares the position of earlier listings
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

// The lock of an open folder, taken without blocking; -1 when another run holds it or
// it cannot be opened. `create`: make the lock file when it is missing.
int TakeLock(int dirFd, bool create) {
  // Read-only is enough for flock, so the lock file's mode (whatever an odd umask
  // made it) never keeps its owner out.
  const int flags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  Fd fd(::openat(dirFd, kLockName, flags, 0600));
  if (fd.get() < 0 || ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) return -1;
  return fd.release();
}

// Overwrites the file with zeros; true when it did. The zeros are made durable
// by the caller before the name goes, once for a whole folder: one sync per
// file would cost a disk round trip for each of many attachments.
bool WipeAt(int dirFd, const char* name) {
  Fd fd(::openat(dirFd, name, O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (fd.get() < 0) return false;
  struct stat st {};
  // A second link would keep the bytes reachable elsewhere: overwriting them would
  // damage a file that is not ours alone.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 ||
      static_cast<std::uintmax_t>(st.st_size) > kWipeLimit)
    return false;
  static const char zeros[65536] = {};
  auto left = static_cast<std::uintmax_t>(st.st_size);
  while (left > 0) {
    const std::size_t n = left < sizeof zeros ? static_cast<std::size_t>(left) : sizeof zeros;
    const ssize_t written = ::write(fd.get(), zeros, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    left -= static_cast<std::uintmax_t>(written);
  }
  return true;
}

std::size_t WipeEntry(int parentFd, const std::string& name, int depth);

// Wipes the files below dirFd; returns how many.
std::size_t WipeAllIn(int dirFd, int depth, const std::string& keep = {}, bool keepLock = false) {
  std::size_t wiped = 0;
  for (const std::string& name : NamesIn(dirFd)) {
    if ((keepLock && name == kLockName) || (!keep.empty() && name == keep)) continue;
    wiped += WipeEntry(dirFd, name, depth);
  }
  return wiped;
}

std::size_t WipeEntry(int parentFd, const std::string& name, int depth) {
  struct stat st {};
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  if (S_ISDIR(st.st_mode)) {
    if (depth >= kMaxDepth) return 0;
    const Fd sub = OpenFolderAt(parentFd, name.c_str());
    return sub.get() >= 0 ? WipeAllIn(sub.get(), depth + 1) : 0;
  }
  return S_ISREG(st.st_mode) && WipeAt(parentFd, name.c_str()) ? 1 : 0;
}

void DropAt(int parentFd, const std::string& name, int depth);

// Removes what is below dirFd, without wiping.
void DropAllIn(int dirFd, int depth, const std::string& keep = {}, bool keepLock = false) {
  for (const std::string& name : NamesIn(dirFd)) {
    if ((keepLock && name == kLockName) || (!keep.empty() && name == keep)) continue;
    DropAt(dirFd, name, depth);
  }
}

void DropAt(int parentFd, const std::string& name, int depth) {
  struct stat st {};
  if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISDIR(st.st_mode)) {
    if (depth >= kMaxDepth) return;
    const Fd sub = OpenFolderAt(parentFd, name.c_str());
    if (sub.get() >= 0) DropAllIn(sub.get(), depth + 1);
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
    return;
  }
  ::unlinkat(parentFd, name.c_str(), 0);
}

// The pages of a removed file may never be written: the zeros reach the disk
// first.
void RemoveAllIn(int dirFd, int depth, const std::string& keep = {}, bool keepLock = false) {
  if (WipeAllIn(dirFd, depth, keep, keepLock) > 0) ::syncfs(dirFd);
  DropAllIn(dirFd, depth, keep, keepLock);
}

void RemoveAt(int parentFd, const std::string& name, int depth) {
  if (WipeEntry(parentFd, name, depth) > 0) ::syncfs(parentFd);
  DropAt(parentFd, name, depth);
}

std::string RandomSuffix() {
  std::string suffix(kSuffixLength, 'A');
  unsigned char bytes[kSuffixLength] = {};
  if (::getentropy(bytes, sizeof bytes) != 0) {
    const auto now = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (std::size_t i = 0; i < kSuffixLength; ++i) bytes[i] = static_cast<unsigned char>((now >> (i * 5)) + i);
  }
  for (std::size_t i = 0; i < kSuffixLength; ++i) suffix[i] = kSuffixChars[bytes[i] % kSuffixChars.size()];
  return suffix;
}

bool IsStemAndSuffix(std::string_view name, std::string_view stem) {
  if (name.size() != stem.size() + kSuffixLength || name.substr(0, stem.size()) != stem) return false;
  return name.substr(stem.size()).find_first_not_of(kSuffixChars) == std::string_view::npos;
}

// Leftovers of runs that died: own folders "<stem>XXXXXX" whose lock is free, or that
// have no lock and are older than the grace time. Returns how many went.
// Makes the folder `name` in parentFd, owner-only and already locked. False with errno
// set when it cannot (EEXIST: the name is taken; the caller draws another).
bool MakeLockedFolder(int parentFd, const std::string& name, Fd& dir, int& lock) {
  const std::string claim = std::string(kClaimStem) + RandomSuffix();
  if (::mkdirat(parentFd, claim.c_str(), 0700) != 0) return false;
  Fd made = OpenFolderAt(parentFd, claim.c_str());
  Fd held(made.get() >= 0 && IsOwnFolder(made.get()) ? TakeLock(made.get(), true) : -1);
  if (held.get() >= 0 && ::renameat2(parentFd, claim.c_str(), parentFd, name.c_str(), RENAME_NOREPLACE) == 0) {
    dir = std::move(made);
    lock = held.release();
    return true;
  }
  const int err = errno;
  if (made.get() >= 0) ::unlinkat(made.get(), kLockName, 0);
  ::unlinkat(parentFd, claim.c_str(), AT_REMOVEDIR);
  errno = err;
  return false;
}

int RemoveStale(int parentFd, std::string_view stem) {
  int removed = 0;
  for (const std::string& name : NamesIn(parentFd)) {
    if (!IsStemAndSuffix(name, stem)) continue;
    const Fd dir = OpenFolderAt(parentFd, name.c_str());
    if (dir.get() < 0 || !IsOwnFolder(dir.get())) continue;
    // A claim may be between its making and its lock right now; only an old one is dead.
    if (stem == kClaimStem) {
      struct stat st {};
      if (::fstat(dir.get(), &st) != 0 ||
          std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(st.st_mtime) <= kGrace)
        continue;
    }
    const Fd lock(TakeLock(dir.get(), false));
    if (lock.get() < 0) {
      struct stat st {};
      if (errno != ENOENT || ::fstat(dir.get(), &st) != 0) continue;
      const auto made = std::chrono::system_clock::from_time_t(st.st_mtime);
      if (std::chrono::system_clock::now() - made <= kGrace) continue;
    }
    RemoveAllIn(dir.get(), 1);
    if (::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0) ++removed;
  }
  return removed;
}

fs::path ParentOf(const fs::path& folder) { return folder.parent_path().empty() ? fs::path(".") : folder.parent_path(); }

fs::path WithoutTrailingSlash(fs::path p) {
  while (!p.empty() && !p.has_filename()) p = p.parent_path();  // "temp/" -> "temp"
  return p;
}

// Owner-only for the folder just opened; the one place where a file system that
// cannot keep modes shows.
std::string MakeFolderOwnerOnly(int dirFd, const fs::path& path) {
  const int rc = ::fchmod(dirFd, 0700);
  const int err = errno;
  struct stat st {};
  if (rc == 0 && ::fstat(dirFd, &st) == 0 && (st.st_mode & 07777) == 0700) return {};
  std::string notice = "The temporary folder " + path.string() +
                       " cannot be made private to you on its file system (";
  notice += rc != 0 ? std::generic_category().message(err) : "the mode does not stay";
  notice += "): other users may be able to read the attachments unpacked there.";
  return notice;
}

}  // namespace

PrivateFolder PrivateFolder::Create(const fs::path& wanted) {
  const fs::path target = WithoutTrailingSlash(wanted);
  if (target.empty()) throw StoreError("No folder for temporary files");
  const fs::path parent = ParentOf(target);
  const std::string base = target.filename().string();
  Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parentFd.get() < 0) ThrowFileError(parent);
  RemoveStale(parentFd.get(), base + "-");
  RemoveStale(parentFd.get(), kClaimStem);

  PrivateFolder folder{Unopened{}};
  // The wanted folder: made when missing, taken over when it is ours and unlocked.
  if (::mkdirat(parentFd.get(), base.c_str(), 0700) == 0 || errno == EEXIST) {
    Fd dir = OpenFolderAt(parentFd.get(), base.c_str());
    if (dir.get() >= 0 && IsOwnFolder(dir.get())) {
      const int lock = TakeLock(dir.get(), true);
      if (lock >= 0) {
        folder.lockFd_ = lock;
        folder.dirFd_ = dir.release();
        folder.name_ = base;
        folder.path_ = target;
        folder.notice_ = MakeFolderOwnerOnly(folder.dirFd_, target);
        folder.Empty();  // a crashed run's files, or an older version's
        folder.parentFd_ = parentFd.release();
        return folder;
      }
    }
  }
  // Refused or busy: a fresh folder beside it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = base + "-" + RandomSuffix();
    Fd dir;
    int lock = -1;
    if (!MakeLockedFolder(parentFd.get(), name, dir, lock)) {
      if (errno == EEXIST) continue;
      ThrowFileError(parent / name);
    }
    folder.lockFd_ = lock;
    folder.dirFd_ = dir.release();
    folder.name_ = name;
    folder.path_ = parent / name;
    folder.notice_ = MakeFolderOwnerOnly(folder.dirFd_, folder.path_);
    folder.parentFd_ = parentFd.release();
    return folder;
  }
  ThrowFileError(parent / base, EEXIST);
}

PrivateFolder::PrivateFolder(const fs::path& parent) {
  Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parentFd.get() < 0) ThrowFileError(parent);
  RemoveStale(parentFd.get(), kWorkStem);
  RemoveStale(parentFd.get(), kClaimStem);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(kWorkStem) + RandomSuffix();
    Fd dir;
    int lock = -1;
    if (!MakeLockedFolder(parentFd.get(), name, dir, lock)) {
      if (errno == EEXIST) continue;
      ThrowFileError(parent);
    }
    lockFd_ = lock;
    dirFd_ = dir.release();
    name_ = name;
    path_ = parent / name;
    notice_ = MakeFolderOwnerOnly(dirFd_, path_);
    parentFd_ = parentFd.release();
    return;
  }
  ThrowFileError(parent, EEXIST);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : path_(std::move(other.path_)),
      name_(std::move(other.name_)),
      notice_(std::move(other.notice_)),
      parentFd_(std::exchange(other.parentFd_, -1)),
      dirFd_(std::exchange(other.dirFd_, -1)),
      lockFd_(std::exchange(other.lockFd_, -1)) {
  other.path_.clear();
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::move(other.path_);
    name_ = std::move(other.name_);
    notice_ = std::move(other.notice_);
    parentFd_ = std::exchange(other.parentFd_, -1);
    dirFd_ = std::exchange(other.dirFd_, -1);
    lockFd_ = std::exchange(other.lockFd_, -1);
    other.path_.clear();
  }
  return *this;
}

PrivateFolder::~PrivateFolder() { Remove(); }

fs::path PrivateFolder::DefaultParent() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) return fs::path(tmp);
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : p;
}

void PrivateFolder::Empty(const fs::path& keep) const {
  if (dirFd_ < 0) return;
  try {
    const std::string kept = !keep.empty() && WithoutTrailingSlash(keep).parent_path() == path_
                                 ? WithoutTrailingSlash(keep).filename().string()
                                 : std::string();
    RemoveAllIn(dirFd_, 1, kept, true);
  } catch (...) {
  }
}

fs::path PrivateFolder::MakeSubfolder(std::string_view prefix) const {
  if (dirFd_ < 0) ThrowFileError(path_, EBADF);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(prefix) + RandomSuffix();
    if (::mkdirat(dirFd_, name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      ThrowFileError(path_ / name);
    }
    // mkdirat's mode is narrowed by the umask; the folder must stay usable. A file
    // system that keeps no modes was reported once, for the folder itself.
    const Fd sub = OpenFolderAt(dirFd_, name.c_str());
    if (sub.get() < 0) ThrowFileError(path_ / name);
    if (::fchmod(sub.get(), 0700) != 0 && notice_.empty()) ThrowFileError(path_ / name);
    return path_ / name;
  }
  ThrowFileError(path_, EEXIST);
}

void PrivateFolder::Discard(const fs::path& entry) const noexcept {
  try {
    const fs::path p = WithoutTrailingSlash(entry);
    if (dirFd_ >= 0 && p.parent_path() == path_ && p.has_filename())
      RemoveAt(dirFd_, p.filename().string(), 1);
    else
      WipeAndRemove(p);
  } catch (...) {
  }
}

void PrivateFolder::Remove() noexcept {
  if (dirFd_ < 0) return;
  Empty();
  ::unlinkat(dirFd_, kLockName, 0);
  // The name is removed only while it still is this folder: a link or another
  // folder put in its place stays.
  struct stat mine {}, named {};
  if (::fstat(dirFd_, &mine) == 0 && ::fstatat(parentFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
    ::unlinkat(parentFd_, name_.c_str(), AT_REMOVEDIR);
  Release();
}

void PrivateFolder::Release() noexcept {
  for (int* fd : {&lockFd_, &dirFd_, &parentFd_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  path_.clear();
  name_.clear();
}

int RemoveStaleWorkFolders(const fs::path& parent) noexcept {
  try {
    const Fd parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parentFd.get() < 0 ? 0 : RemoveStale(parentFd.get(), kWorkStem);
  } catch (...) {
    return 0;
  }
}

int RemoveDeadRunFolders(const fs::path& wanted) noexcept {
  try {
    const fs::path target = WithoutTrailingSlash(wanted);
    if (target.empty()) return 0;
    const Fd parentFd(::open(ParentOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() < 0) return 0;
    const std::string base = target.filename().string();
    int removed = RemoveStale(parentFd.get(), base + "-") + RemoveStale(parentFd.get(), kClaimStem);
    const Fd dir = OpenFolderAt(parentFd.get(), base.c_str());
    if (dir.get() < 0 || !IsOwnFolder(dir.get())) return removed;
    const Fd lock(TakeLock(dir.get(), false));
    if (lock.get() < 0) return removed;
    RemoveAllIn(dir.get(), 1, {}, true);
    ::unlinkat(dir.get(), kLockName, 0);
    if (::unlinkat(parentFd.get(), base.c_str(), AT_REMOVEDIR) == 0) ++removed;
    return removed;
  } catch (...) {
    return 0;
  }
}

void WipeAndRemove(const fs::path& path) noexcept {
  try {
    const fs::path p = WithoutTrailingSlash(path);
    if (!p.has_filename()) return;
    const Fd parentFd(::open(ParentOf(p).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.get() >= 0) RemoveAt(parentFd.get(), p.filename().string(), 1);
  } catch (...) {
  }
}

bool MakeOwnerOnly(const fs::path& path) noexcept {
  // Through a descriptor, so that a link put in the file's place is not followed.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (fd.get() >= 0) {
    if (::fstat(fd.get(), &st) != 0) return false;
    return ::fchmod(fd.get(), S_ISDIR(st.st_mode) ? 0700 : 0600) == 0;
  }
  // A file the user cannot read (mode 0200, say): by name once it is seen to be no
  // link. The files the program makes itself all take the descriptor path above.
  if (errno == ELOOP || ::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
  return ::fchmodat(AT_FDCWD, path.c_str(), S_ISDIR(st.st_mode) ? 0700 : 0600, 0) == 0;
}

}  // namespace lockleaf::store
