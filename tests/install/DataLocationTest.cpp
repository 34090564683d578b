// The layout rule on real folders: which folder is chosen for which surroundings, and
// the first-use set-up of the per-user folder (modes, the template copy).
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "store/DataLocation.h"
#include "store/StoreError.h"
#include "support/Files.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

using testsupport::ModeOf;

// A scratch tree with an installed-looking prefix, a portable folder, a home and
// runtime folders of each kind.
class Layout : public ::testing::Test {
 protected:
  // Each folder is made here so that a case can differ from its neighbour in one respect. The home
  // starts empty, which lets later tests show what was or was not written there.
  void SetUp() override {
    fs::create_directories(installedBin());
    fs::create_directories(scratch / "prefix/share/lockleaf");
    WriteFile(scratch / "prefix/share/lockleaf/settingsrsa.bin", "template store");
    fs::create_directories(portable());
    WriteFile(portable() / "settingsrsa.bin", "portable store");
    fs::create_directories(home());
    fs::create_directories(scratch / "run-private");
    // The mode is set explicitly because create_directories leaves it to the umask, and the cases
    // depend on it: 0700 here counts as private.
    fs::permissions(scratch / "run-private", fs::perms::owner_all);
    fs::create_directories(scratch / "run-open");
    // This is mode 0755: others can read and enter but not write, and the table below still
    // expects such a folder to be turned down.
    fs::permissions(scratch / "run-open", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
    // The link leads to the private folder that is accepted under its own name, so a refusal can
    // come from nothing but the link.
    fs::create_directory_symlink(scratch / "run-private", scratch / "run-link");
  }

  fs::path installedBin() const { return scratch / "prefix/bin"; }
  fs::path portable() const { return scratch / "portable"; }
  fs::path home() const { return scratch / "home"; }

  ScratchDir scratch;
};

TEST_F(Layout, ChoosesTheFoldersForEachSurrounding) {
  enum class Exe { kInstalled, kPortable };
  struct Case {
    const char* name;
    Exe exe;
    // The table is built before the paths are known in full, so '@' marks what has to be put under
    // the scratch folder; any other text goes into the environment as it stands.
    std::string xdgDataHome;    // relative to the scratch folder when it starts with '@'
    std::string xdgRuntimeDir;  // likewise
    bool portable;
    std::string dataDir;  // relative to the scratch folder
    std::string tempDir;
    std::string runtimeDir;
  };
  // An accepted runtime folder moves an installation's temporary files to lockleaf-temp inside it.
  // Without one, both temp and runtime fall back to the data folder. A portable folder keeps its
  // own temp even when the runtime folder is accepted, as the second row shows.
  const Case cases[] = {
      {"portable folder, no runtime folder", Exe::kPortable, "", "", true, "portable", "portable/temp", "portable"},
      {"portable folder keeps its data despite XDG", Exe::kPortable, "@xdg-data", "@run-private", true, "portable",
       "portable/temp", "run-private"},
      {"installed, XDG_DATA_HOME unset", Exe::kInstalled, "", "", false, "home/.local/share/Lockleaf",
       "home/.local/share/Lockleaf/temp", "home/.local/share/Lockleaf"},
      {"installed, XDG_DATA_HOME absolute", Exe::kInstalled, "@xdg-data", "", false, "xdg-data/Lockleaf",
       "xdg-data/Lockleaf/temp", "xdg-data/Lockleaf"},
      {"installed, XDG_DATA_HOME relative is ignored", Exe::kInstalled, "relative/data", "", false,
       "home/.local/share/Lockleaf", "home/.local/share/Lockleaf/temp", "home/.local/share/Lockleaf"},
      {"installed, private runtime folder", Exe::kInstalled, "", "@run-private", false, "home/.local/share/Lockleaf",
       "run-private/lockleaf-temp", "run-private"},
      {"installed, runtime folder open to others", Exe::kInstalled, "", "@run-open", false,
       "home/.local/share/Lockleaf", "home/.local/share/Lockleaf/temp", "home/.local/share/Lockleaf"},
      {"installed, runtime folder is a link", Exe::kInstalled, "", "@run-link", false, "home/.local/share/Lockleaf",
       "home/.local/share/Lockleaf/temp", "home/.local/share/Lockleaf"},
      {"installed, runtime folder missing", Exe::kInstalled, "", "@run-missing", false,
       "home/.local/share/Lockleaf", "home/.local/share/Lockleaf/temp", "home/.local/share/Lockleaf"},
  };
  // "@run-private" becomes the scratch path plus "run-private", while "relative/data" passes
  // through unchanged. The empty check comes first so that an unset value is not indexed and stays
  // empty.
  const auto resolve = [this](const std::string& v) {
    return !v.empty() && v[0] == '@' ? (scratch / v.substr(1)).string() : v;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The surroundings are filled in by hand, so the variables of the process running the tests
    // have no influence on the result.
    LocationEnvironment env;
    env.executableDir = c.exe == Exe::kPortable ? portable() : installedBin();
    env.xdgDataHome = resolve(c.xdgDataHome);
    env.xdgRuntimeDir = resolve(c.xdgRuntimeDir);
    env.home = home().string();
    const DataLocation location = ChooseDataLocation(env);
    EXPECT_EQ(location.portable, c.portable);
    EXPECT_EQ(location.dataDir, scratch / c.dataDir);
    EXPECT_EQ(location.tempDir, scratch / c.tempDir);
    EXPECT_EQ(location.runtimeDir, scratch / c.runtimeDir);
    // The template matters for an installation, where it is found from the program's folder:
    // prefix/bin leads to prefix/share/lockleaf.
    if (!c.portable) {
      EXPECT_EQ(location.templateStore, scratch / "prefix/share/lockleaf/settingsrsa.bin");
    }
  }
  // Choosing changes nothing on disk.
  EXPECT_FALSE(fs::exists(home() / ".local"));
}

// A portable folder that the user may not write is an installation like any other. Root
// may write everywhere, so then the choice is made by a child that runs as nobody.
TEST_F(Layout, StoreInAFolderTheUserCannotWriteIsNotPortable) {
  // Mode 0555 leaves the store readable, so the missing write permission alone decides the
  // outcome.
  fs::permissions(portable(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The child may run as another user, who needs search permission on the scratch folder to reach
  // anything inside it.
  fs::permissions(scratch.Path(), fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
  LocationEnvironment env;
  env.executableDir = portable();
  env.home = home().string();
  // Giving up root cannot be undone within a process, so it happens in a child and the test
  // process keeps its rights.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because a process that has given up the root user may no longer change
    // its group. An ordinary user skips both calls.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    // A failed expectation in the child would not reach the parent's test result, so the answer
    // travels as the exit status. _exit skips the destructors and exit handlers that the child
    // copied from the parent.
    const DataLocation location = ChooseDataLocation(env);
    ::_exit(location.portable ? 1 : location.dataDir == home() / ".local/share/Lockleaf" ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Write permission comes back before the status checks: a failed ASSERT leaves the test at once,
  // and an ordinary user cannot remove entries from a folder without it.
  fs::permissions(portable(), fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken as portable, 2: another data folder, 3: could not drop root";
}

TEST_F(Layout, FirstUseMakesAPrivateFolderWithACopyOfTheTemplateWhateverTheUmask) {
  // A umask of 0 would leave a carelessly made folder open to everyone and 022 would leave it
  // readable, so equal modes for the three masks show that the modes do not depend on it.
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    // Each mask needs a data home of its own, since an existing store is kept and would hide what
    // the next mask does. The number is decimal: 022 gives "data-18".
    const fs::path dataHome = scratch / ("data-" + std::to_string(mask));
    LocationEnvironment env;
    env.executableDir = installedBin();
    env.xdgDataHome = dataHome.string();
    env.home = home().string();
    const DataLocation location = ChooseDataLocation(env);
    // The umask belongs to the whole process. EXPECT_NO_THROW catches an exception, so the old
    // mask is put back even when the set-up fails.
    const mode_t old = ::umask(mask);
    EXPECT_NO_THROW(PrepareDataLocation(location));
    ::umask(old);
    EXPECT_EQ(ModeOf(location.dataDir), 0700u);
    EXPECT_EQ(ModeOf(location.dataDir / "settingsrsa.bin"), 0600u);
    EXPECT_EQ(ReadFile(location.dataDir / "settingsrsa.bin"), "template store");
  }
  EXPECT_EQ(ReadFile(scratch / "prefix/share/lockleaf/settingsrsa.bin"), "template store");
}

TEST_F(Layout, LaterUsesKeepTheUsersStore) {
  LocationEnvironment env;
  env.executableDir = installedBin();
  env.home = home().string();
  const DataLocation location = ChooseDataLocation(env);
  PrepareDataLocation(location);
  // Different contents make a second copy of the template visible: it would bring back "template
  // store".
  WriteFile(location.dataDir / "settingsrsa.bin", "the user's own store");
  PrepareDataLocation(location);
  EXPECT_EQ(ReadFile(location.dataDir / "settingsrsa.bin"), "the user's own store");
}

TEST_F(Layout, WithoutATemplateTheFolderIsMadeEmpty) {
  // The missing template is not an error: the set-up below must return normally and still make the
  // folder private.
  fs::remove(scratch / "prefix/share/lockleaf/settingsrsa.bin");
  LocationEnvironment env;
  env.executableDir = installedBin();
  env.home = home().string();
  const DataLocation location = ChooseDataLocation(env);
  PrepareDataLocation(location);
  EXPECT_EQ(ModeOf(location.dataDir), 0700u);
  // With no runtime folder the temp folder lies inside the data folder, so this also shows that
  // the set-up does not create it.
  EXPECT_TRUE(fs::is_empty(location.dataDir));
}

TEST_F(Layout, PortableSetUpWritesNothing) {
  LocationEnvironment env;
  env.executableDir = portable();
  env.home = home().string();
  PrepareDataLocation(ChooseDataLocation(env));
  EXPECT_TRUE(fs::is_empty(home()));
  // The one entry is the store written by SetUp, so neither a temp folder nor a second file has
  // appeared.
  EXPECT_EQ(std::distance(fs::directory_iterator(portable()), fs::directory_iterator()), 1);
}

TEST_F(Layout, AFolderThatCannotBeMadeIsTheFileError) {
  // A plain file stands where the data home should be, so making "Lockleaf" below it fails with
  // ENOTDIR, even for root.
  WriteFile(scratch / "not-a-folder", "");
  LocationEnvironment env;
  env.executableDir = installedBin();
  env.xdgDataHome = (scratch / "not-a-folder").string();
  env.home = home().string();
  try {
    PrepareDataLocation(ChooseDataLocation(env));
    ADD_FAILURE() << "no error";
  } catch (const StoreError& e) {
    // The message has three parts that callers can rely on: the file error text, the folder that
    // could not be made, and the system's reason.
    EXPECT_EQ(std::string(e.what()),
              std::string(kFileIoError) + ": " + (scratch / "not-a-folder/Lockleaf").string() + ": Not a directory");
  }
}

}  // namespace
}  // namespace lockleaf::store
