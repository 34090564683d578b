// A watcher process that removes this run's private folders when the run dies
// without removing them itself (kill -9, a crash), so that decrypted
// attachments do not wait on disk for the next start's sweep.
//
// The watcher is a forked copy of the program that holds the other end of a
// socket and reads from it until it ends: the kernel closes the program's end
// however the program ends. It then sweeps as the next start would, removing
// only folders whose lock no live run holds, so a folder of a run started
// meanwhile is left alone.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <vector>

namespace lockleaf::store {

struct WatchedFolders {
  // Folders made with PrivateFolder::Create(wanted): the wanted one and the
  // "<wanted>-XXXXXX" beside it.
  std::vector<std::filesystem::path> wanted;
  // Parents of ".lockleaf-work-XXXXXX" folders (PrivateFolder(parent)).
  std::vector<std::filesystem::path> workParents;
};

class FolderWatchdog {
 public:
  // Forks the watcher. Call it while the process runs a single thread (before a
  // library starts threads of its own): the copy keeps only the thread that
  // forked. Nothing when the watcher cannot be started; the sweep of the next
  // start is left then.
  static std::optional<FolderWatchdog> Start(const WatchedFolders& folders) noexcept;

  FolderWatchdog(FolderWatchdog&& other) noexcept;
  FolderWatchdog& operator=(FolderWatchdog&& other) noexcept;
  FolderWatchdog(const FolderWatchdog&) = delete;
  FolderWatchdog& operator=(const FolderWatchdog&) = delete;
  // Ends the socket: the watcher sweeps (the run removed its folders already)
  // and exits.
  ~FolderWatchdog();

  pid_t Pid() const noexcept { return pid_; }

 private:
  FolderWatchdog(int fd, pid_t pid) noexcept : fd_(fd), pid_(pid) {}
  int fd_ = -1;
  pid_t pid_ = -1;
};

// The sweep the watcher runs once the run is gone; the next start runs it too.
// Never throws.
void SweepDeadRunFolders(const WatchedFolders& folders) noexcept;

}  // namespace lockleaf::store
