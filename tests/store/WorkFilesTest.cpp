// Work files and folders: plain archive bytes never get a name, stale work
// folders of dead runs are removed and live ones kept, and extraction gives
// every file owner-only permissions and keeps repeated names apart.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "TestSupport.h"
#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"
#include "store/WorkFile.h"
#include "store/WorkFolder.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets the umask for one scope.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(::umask(mask)) {}
  ~Umask() { ::umask(old_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t old_;
};

using testsupport::ModeOf;

TEST(WorkFiles, HoldBytesWithoutANameOwnerOnly) {
  ScratchDir parent;
  Umask open(0);
  const WorkFolder work(parent.Path());
  EXPECT_EQ(ModeOf(work.Path()), 0700u);
  const WorkFile file = WorkFile::Create(work.Path());
  file.Append("plain attachment bytes");
  file.Append(" and more");
  EXPECT_EQ(file.Size(), 31u);
  std::string back(31, '\0');
  EXPECT_EQ(file.ReadAt(0, {back.data(), back.size()}), 31u);
  EXPECT_EQ(back, "plain attachment bytes and more");
  struct stat st {};
  ASSERT_EQ(::fstat(file.Descriptor(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_nlink, 0u) << "the work file has a name";
  EXPECT_EQ(Names(work.Path()), std::vector<std::string>{".lockleaf-lock"});
}

// Runs that start together each sweep the others' folders: a folder being made must
// never look like a dead run's, nor be refused its own lock by another's sweep.
TEST(WorkFiles, FoldersMadeAtOnceAllSurviveEachOthersSweeps) {
  ScratchDir parent;
  std::atomic<int> failures{0};
  std::vector<std::thread> runs;
  for (int t = 0; t < 8; ++t) {
    runs.emplace_back([&] {
      for (int i = 0; i < 150; ++i) {
        try {
          const WorkFolder folder(parent.Path());
          WriteFile(folder.Path() / "attachment.zip", "bytes");
          if (ReadFile(folder.Path() / "attachment.zip") != "bytes") ++failures;
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (std::thread& run : runs) run.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(WorkFiles, StaleFoldersOfDeadRunsGoLiveOnesStay) {
  ScratchDir parent, outside;
  const auto old = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now() - std::chrono::minutes(5));
  auto makeFolder = [&](const std::string& name, bool lockFile, bool aged) {
    const fs::path p = parent / name;
    fs::create_directory(p);
    WriteFile(p / "attachment.zip", "plain bytes of a crashed run");
    if (lockFile) WriteFile(p / ".lockleaf-lock", "");
    if (aged) {
      struct utimbuf times {old, old};
      ::utime(p.c_str(), &times);
    }
  };
  makeFolder(".lockleaf-work-dead01", true, false);    // lock file nobody holds
  makeFolder(".lockleaf-work-young1", false, false);   // being made right now
  makeFolder(".lockleaf-work-old001", false, true);    // died before locking
  makeFolder("lockleaf-data", true, true);             // not a work folder
  WriteFile(outside / "keep.txt", "not ours to remove");
  fs::create_directory_symlink(outside.Path(), parent / ".lockleaf-work-link01");

  const WorkFolder live(parent.Path());
  std::vector<std::string> expected{".lockleaf-work-link01", ".lockleaf-work-young1", live.Path().filename().string(),
                                    "lockleaf-data"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(parent.Path()), expected);
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "not ours to remove");

  // A second run leaves the first one's folder alone while its lock is held.
  {
    const WorkFolder second(parent.Path());
    EXPECT_TRUE(fs::exists(live.Path()));
  }
  EXPECT_EQ(RemoveStaleWorkFolders(parent.Path()), 0);
  EXPECT_TRUE(fs::exists(live.Path()));
}

// The editor keeps attachments in its temporary folder and saves them from
// there: files named like the old work files must survive a save and reload.
TEST(WorkFiles, AttachmentsNamedLikeWorkFilesSurviveSaveAndReload) {
  ScratchDir temp, docs, workParent;
  const std::vector<std::pair<std::string, std::string>> files = {
      {"attachment.zip", "PK a user's own zip"}, {"attachment.bin", "a user's binary"}, {"notes.txt", "notes"}};
  std::vector<fs::path> paths;
  for (const auto& [name, content] : files) {
    WriteFile(temp / name, content);
    paths.push_back(temp / name);
  }
  pubkey::OsRandom random;
  for (int type : {kTypePassword, kTypePlain}) {
    SCOPED_TRACE(type);
    {
      const WorkFolder work(workParent.Path());
      const auto archive = ZipAttachments(paths, work);
      ASSERT_TRUE(archive.has_value());
      SaveMessageFile(docs / "m.xml", type, "text", &*archive, MessageSecrets{"pw", nullptr}, random);
    }
    for (const auto& [name, content] : files) EXPECT_EQ(ReadFile(temp / name), content) << "lost on save: " << name;
    const auto m = LoadMessageFile(docs / "m.xml", temp.Path(), LoadOptions{"pw", nullptr, false});
    EXPECT_TRUE(m.archiveOk) << m.archiveError;
    for (const auto& [name, content] : files) EXPECT_EQ(ReadFile(temp / name), content) << "lost on load: " << name;
    // The loaded copies land beside the originals under numbered names.
    ASSERT_EQ(m.attachments.size(), files.size());
    for (size_t i = 0; i < files.size(); ++i) {
      EXPECT_NE(m.attachments[i].path, temp / files[i].first);
      EXPECT_EQ(ReadFile(m.attachments[i].path), files[i].second);
    }
  }
  EXPECT_TRUE(fs::is_empty(workParent.Path()));
}

TEST(WorkFiles, ExtractedFilesAreOwnerOnlyAndRepeatedNamesAreNumbered) {
  ScratchDir src, docs, workParent;
  struct Case {
    std::string source;  // path under src; its file name is the entry name
    std::string expected;  // where the entry lands in the temporary folder
  };
  const std::vector<Case> cases = {
      {"1/a.txt", "a (2).txt"},   {"2/a.txt", "a (3).txt"},     {"3/a.txt", "a (4).txt"},
      {"4/noext", "noext"},       {"5/noext", "noext (2)"},     {"6/b.tar.gz", "b.tar.gz"},
      {"7/b.tar.gz", "b.tar (2).gz"}, {"8/a (2).txt", "a (2) (2).txt"}, {"9/.profile", ".profile"},
      {"10/.profile", ".profile (2)"},
  };
  std::vector<fs::path> paths;
  for (const auto& c : cases) {
    fs::create_directories((src / c.source).parent_path());
    WriteFile(src / c.source, "content of " + c.source);
    paths.push_back(src / c.source);
  }
  pubkey::OsRandom random;
  {
    const WorkFolder work(workParent.Path());
    const auto archive = ZipAttachments(paths, work);
    SaveMessageFile(docs / "m.xml", kTypePlain, "", &*archive, MessageSecrets{}, random);
  }
  Umask open(0);
  ScratchDir temp;
  // A file left by an earlier load is kept as it is: the entries take numbered names.
  WriteFile(temp / "a.txt", "left by an earlier load");
  ::chmod((temp / "a.txt").c_str(), 0666);
  const auto m = LoadMessageFile(docs / "m.xml", temp.Path(), LoadOptions{});
  ASSERT_TRUE(m.archiveOk) << m.archiveError;
  ASSERT_EQ(m.attachments.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].source);
    EXPECT_EQ(m.attachments[i].path, temp / cases[i].expected);
    EXPECT_EQ(ReadFile(temp / cases[i].expected), "content of " + cases[i].source);
    EXPECT_EQ(ModeOf(temp / cases[i].expected), 0600u);
  }
  EXPECT_EQ(ReadFile(temp / "a.txt"), "left by an earlier load");
  EXPECT_EQ(ListTempFolder(temp.Path()).size(), cases.size() + 1);
}

}  // namespace
}  // namespace lockleaf::store
