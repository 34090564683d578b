// Two lockleaf-cli processes changing one key store at the same moment: every
// change a command reports as done (exit 0) must be in the store afterwards. Real
// processes, started with random offsets so that their reads and writes overlap in
// every order; LOCKLEAF_RACE_ROUNDS sets the rounds per pair of commands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"
#include "store/StoreLock.h"
#include "support/Process.h"

extern char** environ;

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::WriteFile;

constexpr const char* kDefault = "mango";
constexpr const char* kNewPassword = "Saffron#2024";

// A started lockleaf-cli; Wait() gives its exit status (-1: it did not exit normally).
class Started {
 public:
  Started(const fs::path& dataDir, const std::vector<std::string>& args, const fs::path& errFile) {
    std::vector<std::string> all = {LOCKLEAF_CLI_PATH, "--data-dir", dataDir.string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  int Wait() {
    if (pid_ < 0) return -1;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ~Started() { Wait(); }

 private:
  pid_t pid_ = -1;
};

struct Command {
  std::vector<std::string> args;
  // True when the store holds this command's change (read after both ended).
  std::function<bool(const fs::path& dataDir)> applied;
};

struct Pair {
  const char* name;
  std::function<Command(const fs::path& io)> first;
  std::function<Command(const fs::path& io)> second;
};

// The store as it is when both commands have ended: under the new password if the
// password change happened, else under the default one.
std::optional<KeyStoreImage> Final(const fs::path& dataDir) {
  for (const char* password : {kNewPassword, kDefault}) {
    if (auto image = OpenKeyStore(dataDir, password)) return image;
  }
  return std::nullopt;
}

bool HasFriend(const fs::path& dataDir, const std::string& nickname) {
  const auto image = Final(dataDir);
  return image && std::any_of(image->friends.begin(), image->friends.end(),
                              [&](const FriendRow& r) { return r.nickname == nickname; });
}

Command ImportOf(const fs::path& io, const std::string& nickname) {
  const std::string key = (testing::DataDir() / (nickname + ".PublicKey")).string();
  return {{"friends", "import", key, "--program-password-file", (io / "mango").string()},
          [nickname](const fs::path& d) { return HasFriend(d, nickname); }};
}

int Rounds() {
  if (const char* text = std::getenv("LOCKLEAF_RACE_ROUNDS")) return std::max(1, std::atoi(text));
  return 400;
}

TEST(KeyStoreRace, ConcurrentCommandsLoseNoChangeTheyReportedDone) {
  ScratchDir io;
  WriteFile(io / "mango", std::string(kDefault) + "\n");
  WriteFile(io / "new", std::string(kNewPassword) + "\n");
  const std::string initial = MakeInitialKeyStore(kDefault);

  const Pair pairs[] = {
      {"friends import + friends import", [](const fs::path& d) { return ImportOf(d, "alice"); },
       [](const fs::path& d) { return ImportOf(d, "bob"); }},
      {"friends import + store passwd", [](const fs::path& d) { return ImportOf(d, "alice"); },
       [](const fs::path& d) {
         return Command{{"store", "passwd", "--program-password-file", (d / "mango").string(),
                         "--new-password-file", (d / "new").string()},
                        [](const fs::path& data) { return CheckProgramPassword(data, kNewPassword); }};
       }},
      {"store set-username + friends import",
       [](const fs::path& d) {
         return Command{{"store", "set-username", "Erin", "--program-password-file", (d / "mango").string()},
                        [](const fs::path& data) {
                          const auto image = Final(data);
                          return image && image->username == "Erin";
                        }};
       },
       [](const fs::path& d) { return ImportOf(d, "bob"); }},
  };

  std::mt19937 random(20261219);
  const int rounds = Rounds();
  int lostTotal = 0;
  for (const Pair& pair : pairs) {
    SCOPED_TRACE(pair.name);
    int lost = 0;
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
      ScratchDir data;
      WriteFile(data / std::string(kKeyStoreFileName), initial);
      const Command a = pair.first(io.Path());
      const Command b = pair.second(io.Path());
      // Which one starts first and how much later the other follows: from at once
      // to about the run time of one command.
      const bool aFirst = random() % 2 == 0;
      const auto offset = std::chrono::microseconds(random() % 12000);
      const Command& early = aFirst ? a : b;
      const Command& late = aFirst ? b : a;
      Started one(data.Path(), early.args, io / "err1");
      std::this_thread::sleep_for(offset);
      Started two(data.Path(), late.args, io / "err2");
      const int earlyStatus = one.Wait();
      const int lateStatus = two.Wait();
      for (const auto& [status, command, err] :
           {std::tuple{earlyStatus, &early, "err1"}, std::tuple{lateStatus, &late, "err2"}}) {
        if (status != 0) {
          // Refused is honest when the password changed under the import (before
          // its check or between its check and its locked read); anything else is a fault.
          ++refused;
          const std::string message = testing::ReadFile(io / err);
          EXPECT_EQ(status, 1);
          EXPECT_NE(message.find("program password"), std::string::npos) << message;
          continue;
        }
        if (!command->applied(data.Path())) ++lost;
      }
    }
    std::cout << "[ race ] " << pair.name << ": " << rounds << " rounds, " << lost
              << " lost changes, " << refused << " refused commands\n";
    EXPECT_EQ(lost, 0);
    lostTotal += lost;
  }
  EXPECT_EQ(lostTotal, 0);
}

// A command that cannot get the lock in time fails with a clear message and
// leaves the store as it was.
TEST(KeyStoreRace, ACommandWaitingTooLongForTheLockChangesNothing) {
  ScratchDir data;
  ScratchDir io;
  WriteFile(data / std::string(kKeyStoreFileName), MakeInitialKeyStore(kDefault));
  WriteFile(io / "mango", std::string(kDefault) + "\n");
  const std::string before = testing::ReadFile(data / std::string(kKeyStoreFileName));
  const StoreLock held(data.Path());
  const auto started = std::chrono::steady_clock::now();
  const auto r = testsupport::RunProcess(
      LOCKLEAF_CLI_PATH,
      {"--data-dir", data.Path().string(), "store", "set-username", "x", "--program-password-file",
       (io / "mango").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(kKeyStoreBusy), std::string::npos) << r.err;
  EXPECT_GE(std::chrono::steady_clock::now() - started, kStoreLockWait);
  EXPECT_TRUE(testing::ReadFile(data / std::string(kKeyStoreFileName)) == before) << "the store changed";
}

// In one process too: a second holder waits, and gives up after its wait.
TEST(KeyStoreRace, TheLockIsExclusiveAndFreedWithItsHolder) {
  ScratchDir data;
  WriteFile(data / std::string(kKeyStoreFileName), MakeInitialKeyStore(kDefault));
  {
    const StoreLock first(data.Path());
    EXPECT_THROW(StoreLock(data.Path(), std::chrono::milliseconds(50)), StoreError);
  }
  EXPECT_NO_THROW(StoreLock(data.Path(), std::chrono::milliseconds(0)));
  EXPECT_EQ(testsupport::ModeOf(data / std::string(kKeyStoreLockFileName)), 0600u);
}

}  // namespace
}  // namespace lockleaf::store
