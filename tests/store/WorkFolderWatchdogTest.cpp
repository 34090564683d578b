// The watcher of a run's private folders: a run killed with SIGKILL leaves no
// folder of plain files behind for long, and a folder a live run holds is kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "store/PrivateFolder.h"
#include "store/WorkFolderWatchdog.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

void Put(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

// Runs in a forked child: starts the watcher, makes the folders a run makes, puts a
// plain file in each, tells the parent their paths, then waits to be killed.
[[noreturn]] void RunThatDies(const WatchedFolders& watched, int report) {
  std::optional<FolderWatchdog> dog = FolderWatchdog::Start(watched);
  if (!dog) ::_exit(2);
  try {
    PrivateFolder run = PrivateFolder::Create(watched.wanted.front());
    PrivateFolder work(watched.workParents.front());
    Put(run.Path() / "attachment.txt", "plain attachment");
    Put(work.Path() / "entry.bin", "plain work bytes");
    const std::string paths = run.Path().string() + "\n" + work.Path().string() + "\n";
    if (::write(report, paths.data(), paths.size()) != static_cast<ssize_t>(paths.size())) ::_exit(3);
    for (;;) ::pause();
  } catch (...) {
    ::_exit(4);
  }
}

bool GoneWithin(const fs::path& folder, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(FolderWatchdog, AKilledRunsFoldersGoAndALiveRunsFolderStays) {
  ScratchDir dir;
  fs::create_directory(dir / "work");
  const WatchedFolders watched{{dir / "lockleaf-temp"}, {dir / "work"}};
  // A live run (this process) holds the wanted folder: the dying run gets one beside it.
  PrivateFolder live = PrivateFolder::Create(dir / "lockleaf-temp");
  Put(live.Path() / "kept.txt", "the live run's");

  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeEnds[0]);
    RunThatDies(watched, pipeEnds[1]);
  }
  ::close(pipeEnds[1]);
  std::string paths;
  char buffer[512];
  while (std::count(paths.begin(), paths.end(), '\n') < 2) {
    const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    paths.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeEnds[0]);
  ASSERT_EQ(std::count(paths.begin(), paths.end(), '\n'), 2) << "the run did not make its folders";
  const fs::path runFolder = paths.substr(0, paths.find('\n'));
  const fs::path workFolder = paths.substr(paths.find('\n') + 1, paths.size() - paths.find('\n') - 2);
  ASSERT_TRUE(fs::exists(runFolder / "attachment.txt"));
  ASSERT_TRUE(fs::exists(workFolder / "entry.bin"));
  EXPECT_NE(runFolder, live.Path());

  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_TRUE(GoneWithin(runFolder, std::chrono::seconds(10))) << runFolder;
  EXPECT_TRUE(GoneWithin(workFolder, std::chrono::seconds(10))) << workFolder;
  EXPECT_TRUE(fs::exists(live.Path() / "kept.txt")) << "a folder a live run holds is never swept";
}

TEST(FolderWatchdog, TheSweepTakesTheWantedFolderOnlyWhenItsLockIsFree) {
  ScratchDir dir;
  const fs::path wanted = dir / "lockleaf-temp";
  {
    PrivateFolder held = PrivateFolder::Create(wanted);
    Put(held.Path() / "a.txt", "x");
    EXPECT_EQ(RemoveDeadRunFolders(wanted), 0);
    EXPECT_TRUE(fs::exists(wanted / "a.txt"));
  }
  // A wanted folder nobody made through PrivateFolder (no lock file) is not ours to take.
  fs::create_directory(wanted);
  Put(wanted / "b.txt", "y");
  EXPECT_EQ(RemoveDeadRunFolders(wanted), 0);
  EXPECT_TRUE(fs::exists(wanted / "b.txt"));
  // As a killed run leaves it: the lock file there, its lock released with the process.
  Put(wanted / ".lockleaf-lock", "");
  EXPECT_EQ(RemoveDeadRunFolders(wanted), 1);
  EXPECT_FALSE(fs::exists(wanted));
}

}  // namespace
}  // namespace lockleaf::store
