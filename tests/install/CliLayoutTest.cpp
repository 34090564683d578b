// lockleaf-cli installed into a prefix it may not write to (no store beside it): the
// user's own folder is made on first use from the template, every command uses it,
// --help names it, --data-dir overrides it, and the prefix stays as it was.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LockleafConfig.h"
#include "support/Files.h"
#include "support/Process.h"

namespace lockleaf {
namespace {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::ReadFile;
using testsupport::RunProcess;
using testsupport::ScratchDir;
using testsupport::WriteFile;

// Sets (or unsets) one variable of this process for the life of the object; the
// programs the test starts inherit it.
class EnvVar {
 public:
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Every file under the folder with its bytes and mode: what "unchanged" means for a prefix.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    struct stat st {};
    ::lstat(entry.path().c_str(), &st);
    const std::string mode = std::to_string(st.st_mode);
    files[entry.path().lexically_relative(folder).string()] =
        entry.is_regular_file() ? mode + ":" + ReadFile(entry.path()) : mode;
  }
  return files;
}

class InstalledCli : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path built(LOCKLEAF_CLI_PATH);
    fs::create_directories(prefix() / "bin");
    fs::create_directories(prefix() / "share/lockleaf");
    fs::copy_file(built, cli());
    fs::copy_file(built.parent_path() / "settingsrsa.bin", prefix() / "share/lockleaf/settingsrsa.bin");
    fs::create_directories(home());
    WriteFile(scratch / "password", std::string(config::DefaultProgramPassword) + "\n");
  }

  ProcessResult Cli(const std::vector<std::string>& args) const { return RunProcess(cli(), args); }
  // The command with the default program password.
  ProcessResult Unlocked(std::vector<std::string> args) const {
    args.insert(args.end(), {"--program-password-file", (scratch / "password").string()});
    return Cli(args);
  }

  fs::path prefix() const { return scratch / "prefix"; }
  fs::path cli() const { return prefix() / "bin/lockleaf-cli"; }
  fs::path home() const { return scratch / "home"; }
  fs::path userFolder() const { return home() / ".local/share/Lockleaf"; }

  ScratchDir scratch;
  EnvVar home_{"HOME", home().string()};
  EnvVar dataHome_{"XDG_DATA_HOME", std::nullopt};
  EnvVar runtime_{"XDG_RUNTIME_DIR", std::nullopt};
};

TEST_F(InstalledCli, FirstCommandSetsUpTheUsersFolderAndLaterOnesShareIt) {
  const auto prefixBefore = Snapshot(prefix());
  const auto template_ = ReadFile(prefix() / "share/lockleaf/settingsrsa.bin");

  auto r = Unlocked({"store", "check"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(userFolder() / "settingsrsa.bin"), template_);

  r = Unlocked({"store", "set-username", "carol"});
  ASSERT_EQ(r.status, 0) << r.err;
  r = Unlocked({"store", "show"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("carol"), std::string::npos) << r.out;

  struct stat st {};
  ASSERT_EQ(::stat(userFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((userFolder() / "settingsrsa.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_NE(ReadFile(userFolder() / "settingsrsa.bin"), template_);
  EXPECT_EQ(Snapshot(prefix()), prefixBefore);
}

TEST_F(InstalledCli, HelpNamesTheFolderInUseAndWritesNothing) {
  const fs::path other = scratch / "elsewhere";
  struct Case {
    const char* name;
    std::optional<std::string> xdgDataHome;
    std::vector<std::string> args;
    fs::path expected;
  };
  const Case cases[] = {
      {"per-user default", std::nullopt, {"--help"}, userFolder()},
      {"XDG_DATA_HOME", (scratch / "xdg").string(), {"--help"}, scratch / "xdg/Lockleaf"},
      {"--data-dir", std::nullopt, {"--data-dir", other.string(), "--help"}, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvVar dataHome("XDG_DATA_HOME", c.xdgDataHome);
    const auto r = Cli(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("In use: " + c.expected.string() + "\n"), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists(home() / ".local"));
  EXPECT_FALSE(fs::exists(scratch / "xdg"));
}

TEST_F(InstalledCli, DataDirOverridesTheUsersFolder) {
  fs::create_directories(scratch / "elsewhere");
  const auto r = Unlocked({"--data-dir", (scratch / "elsewhere").string(), "store", "check"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile(scratch / "elsewhere/settingsrsa.bin"), ReadFile(prefix() / "share/lockleaf/settingsrsa.bin"));
  EXPECT_FALSE(fs::exists(home() / ".local"));
}

// A new folder named with --data-dir is set up as the default one is: owner-only, with an
// owner-only copy of the installed initial store, whatever the umask, and later commands
// keep what the first one changed.
TEST_F(InstalledCli, ANewDataDirStartsFromTheInitialStore) {
  const fs::path chosen = scratch / "new/Lockleaf";
  const mode_t old = ::umask(0);
  auto r = Unlocked({"--data-dir", chosen.string(), "store", "set-username", "dave"});
  ::umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  r = Unlocked({"--data-dir", chosen.string(), "store", "show"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("dave"), std::string::npos) << r.out;
  struct stat st {};
  ASSERT_EQ(::stat(chosen.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat((chosen / "settingsrsa.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(home() / ".local"));
}

// A folder that cannot be made is named with the cause, and the store command then fails.
TEST_F(InstalledCli, ADataDirThatCannotBeMadeSaysWhy) {
  WriteFile(scratch / "a-file", "");
  const auto r = Unlocked({"--data-dir", (scratch / "a-file/Lockleaf").string(), "store", "check"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File IO error: " + (scratch / "a-file/Lockleaf").string() + ": Not a directory"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace lockleaf
