// Work folders with a life-long flock, and the sweep of folders left by runs
// that died (a lock that nobody holds any more).
#include "store/WorkFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPrefix = ".lockleaf-work-";
constexpr const char* kLockName = ".lock";
constexpr auto kGrace = std::chrono::minutes(1);

bool IsStale(const fs::path& folder) {
  const fs::path lock = folder / kLockName;
  const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return false;
    // No lock yet: a run between making the folder and locking it, or one that
    // died right there. Only the second is old.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    const auto made = std::chrono::system_clock::from_time_t(st.st_mtime);
    return std::chrono::system_clock::now() - made > kGrace;
  }
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

}  // namespace

int RemoveStaleWorkFolders(const fs::path& parent) noexcept {
  int removed = 0;
  try {
    std::error_code ec;
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.rfind(kPrefix, 0) != 0) continue;
      std::error_code sec;
      // Never follow a link planted under the name of a work folder.
      if (!it->is_directory(sec) || it->is_symlink(sec)) continue;
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
      if (!IsStale(it->path())) continue;
      fs::remove_all(it->path(), sec);
      if (!sec) ++removed;
    }
  } catch (...) {
  }
  return removed;
}

fs::path WorkFolder::DefaultParent() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp && *tmp) return fs::path(tmp);
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : p;
}

WorkFolder::WorkFolder(const fs::path& parent) {
  RemoveStaleWorkFolders(parent);
  std::string pattern = (parent / (std::string(kPrefix) + "XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw StoreError("Cannot create a work folder in " + parent.string());
  path_ = pattern;
  lockFd_ = ::open((path_ / kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (lockFd_ < 0 || ::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
    if (lockFd_ >= 0) ::close(lockFd_);
    std::error_code ec;
    fs::remove_all(path_, ec);
    throw StoreError("Cannot lock the work folder in " + parent.string());
  }
}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
  if (lockFd_ >= 0) ::close(lockFd_);
}

}  // namespace lockleaf::store
