// The watcher process: forked, stripped of every descriptor but its end of the
// socket, deaf to the signals a terminal or a logout sends the whole group (it
// must outlive the program to do its work), waiting for the end of the socket.
#include "store/WorkFolderWatchdog.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "store/PrivateFolder.h"

namespace lockleaf::store {
namespace {

constexpr int kWatchFd = 3;

[[noreturn]] void RunWatcher(int fd, const WatchedFolders& folders) noexcept {
  // Nothing of the program's may stay open in the watcher: an open pipe of the
  // program's would keep its reader waiting until the watcher ends.
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  for (int standard = 0; standard < 3 && null >= 0; ++standard) ::dup2(null, standard);
  if (fd != kWatchFd && ::dup2(fd, kWatchFd) < 0) ::_exit(1);
  ::close_range(kWatchFd + 1, ~0U, 0);
  for (const int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
    ::signal(sig, SIG_IGN);
  ::prctl(PR_SET_NAME, "lockleaf-watch", 0, 0, 0);
  char buffer[64];
  for (;;) {
    const ssize_t n = ::read(kWatchFd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR)) break;
  }
  SweepDeadRunFolders(folders);
  ::_exit(0);
}

}  // namespace

std::optional<FolderWatchdog> FolderWatchdog::Start(const WatchedFolders& folders) noexcept {
  int ends[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    ::close(ends[0]);
    RunWatcher(ends[1], folders);
  }
  ::close(ends[1]);
  return FolderWatchdog(ends[0], pid);
}

FolderWatchdog::FolderWatchdog(FolderWatchdog&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pid_(std::exchange(other.pid_, -1)) {}

FolderWatchdog& FolderWatchdog::operator=(FolderWatchdog&& other) noexcept {
  std::swap(fd_, other.fd_);
  std::swap(pid_, other.pid_);
  return *this;
}

FolderWatchdog::~FolderWatchdog() {
  if (fd_ >= 0) ::close(fd_);
}

void SweepDeadRunFolders(const WatchedFolders& folders) noexcept {
  for (const auto& wanted : folders.wanted) RemoveDeadRunFolders(wanted);
  for (const auto& parent : folders.workParents) RemoveStaleWorkFolders(parent);
}

}  // namespace lockleaf::store
