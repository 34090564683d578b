// The private folder of a run: owner-only whatever the umask, never through a link or in
// someone else's folder, crash leftovers removed, a running copy's folder left alone,
// files wiped before removal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "store/PrivateFolder.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

using testsupport::ModeOf;

// Sets the umask for one scope.
struct Umask {
  explicit Umask(mode_t m) : old(::umask(m)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST(PrivateFolder, IsOwnerOnlyWhateverTheUmaskAndGoesAtTheEnd) {
  ScratchDir scratch;
  const fs::path wanted = scratch / "temp";
  for (mode_t mask : {mode_t{0}, mode_t{0277}}) {
    Umask umask(mask);
    fs::path made, sub;
    {
      PrivateFolder folder = PrivateFolder::Create(wanted);
      made = folder.Path();
      EXPECT_EQ(made, wanted);
      EXPECT_EQ(ModeOf(made), 0700u) << "umask " << mask;
      sub = folder.MakeSubfolder("doc-");
      EXPECT_EQ(sub.parent_path(), made);
      EXPECT_EQ(ModeOf(sub), 0700u);
      EXPECT_NE(folder.MakeSubfolder("doc-"), sub);
      const fs::path file = sub / "note.txt";
      WriteFile(file, "secret");
      fs::permissions(file, fs::perms::all);
      EXPECT_TRUE(MakeOwnerOnly(file));
      EXPECT_EQ(ModeOf(file), 0600u);
    }
    EXPECT_FALSE(fs::exists(made)) << "umask " << mask;
  }
}

TEST(PrivateFolder, ALinkIsNeverFollowedNorEmptied) {
  ScratchDir scratch;
  fs::create_directory(scratch / "elsewhere");
  WriteFile(scratch / "elsewhere" / "keep.txt", "someone's file");
  fs::create_directory_symlink(scratch / "elsewhere", scratch / "temp");
  fs::path made;
  {
    PrivateFolder folder = PrivateFolder::Create(scratch / "temp");
    made = folder.Path();
    EXPECT_NE(made, scratch / "temp");
    EXPECT_EQ(made.parent_path(), scratch.Path());
    EXPECT_EQ(made.filename().string().rfind("temp-", 0), 0u) << made;
    EXPECT_EQ(ModeOf(made), 0700u);
    EXPECT_FALSE(fs::is_symlink(made));
  }
  EXPECT_TRUE(fs::is_symlink(scratch / "temp"));
  EXPECT_EQ(ReadFile(scratch / "elsewhere" / "keep.txt"), "someone's file");
  EXPECT_FALSE(fs::exists(made));
}

TEST(PrivateFolder, SomeoneElsesFolderIsLeftAlone) {
  ScratchDir scratch;
  const fs::path theirs = scratch / "temp";
  fs::create_directory(theirs);
  WriteFile(theirs / "theirs.txt", "x");
  if (::chown(theirs.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "needs to give a folder away (root)";
  PrivateFolder folder = PrivateFolder::Create(theirs);
  EXPECT_NE(folder.Path(), theirs);
  EXPECT_TRUE(fs::exists(theirs / "theirs.txt"));
}

TEST(PrivateFolder, ACrashedRunsFoldersAreRemovedAndOthersKept) {
  ScratchDir scratch;
  // What a crashed run leaves: its folders with their lock files, nobody holding them.
  fs::create_directory(scratch / "temp");
  WriteFile(scratch / "temp" / ".lockleaf-lock", "");
  WriteFile(scratch / "temp" / "old.txt", "old secret");
  fs::create_directories(scratch / "temp-Ab3dE9" / "doc-x");
  WriteFile(scratch / "temp-Ab3dE9" / ".lockleaf-lock", "");
  WriteFile(scratch / "temp-Ab3dE9" / "doc-x" / "old.bin", "old secret");
  // Not ours to remove: another name, a folder without a lock, a plain file.
  fs::create_directory(scratch / "temp-notours");
  WriteFile(scratch / "temp-notours" / ".lockleaf-lock", "");
  fs::create_directory(scratch / "temp-Zz9999");
  WriteFile(scratch / "temp-Yy8888", "a file");

  PrivateFolder folder = PrivateFolder::Create(scratch / "temp");
  EXPECT_EQ(folder.Path(), scratch / "temp");
  EXPECT_FALSE(fs::exists(scratch / "temp" / "old.txt"));
  EXPECT_FALSE(fs::exists(scratch / "temp-Ab3dE9"));
  EXPECT_TRUE(fs::exists(scratch / "temp-notours"));
  EXPECT_TRUE(fs::exists(scratch / "temp-Zz9999"));
  EXPECT_TRUE(fs::exists(scratch / "temp-Yy8888"));
}

TEST(PrivateFolder, ARunningCopysFolderIsNeitherTakenNorEmptied) {
  ScratchDir scratch;
  PrivateFolder first = PrivateFolder::Create(scratch / "temp");
  WriteFile(first.Path() / "open.txt", "in use");
  PrivateFolder second = PrivateFolder::Create(scratch / "temp");
  EXPECT_NE(second.Path(), first.Path());
  EXPECT_EQ(ReadFile(first.Path() / "open.txt"), "in use");
  // A third start while both run removes neither.
  PrivateFolder third = PrivateFolder::Create(scratch / "temp");
  EXPECT_TRUE(fs::exists(second.Path()));
  EXPECT_TRUE(fs::exists(first.Path() / "open.txt"));
  // Emptying keeps the lock: the folder is still taken.
  first.Empty();
  EXPECT_FALSE(fs::exists(first.Path() / "open.txt"));
  PrivateFolder fourth = PrivateFolder::Create(scratch / "temp");
  EXPECT_NE(fourth.Path(), first.Path());
}

TEST(PrivateFolder, EmptyingOverwritesSmallFilesBeforeRemovingThem) {
  ScratchDir scratch;
  PrivateFolder folder = PrivateFolder::Create(scratch / "temp");
  const fs::path sub = folder.MakeSubfolder("doc-");
  const fs::path file = sub / "secret.txt";
  WriteFile(file, "attack at dawn");
  // A descriptor kept open still sees the file's blocks after the name is gone.
  const int fd = ::open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  fs::create_directory_symlink(scratch.Path(), folder.Path() / "link");
  WriteFile(scratch / "outside.txt", "not in the folder");
  folder.Empty();
  EXPECT_FALSE(fs::exists(sub));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder.Path() / "link")));
  EXPECT_EQ(ReadFile(scratch / "outside.txt"), "not in the folder");
  char buffer[32] = {};
  const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
  ::close(fd);
  ASSERT_EQ(n, 14);
  EXPECT_EQ(std::string(buffer, 14), std::string(14, '\0'));
}


// The folder is swapped for a link to someone's files while the run goes on (a rename
// and a symlink by anyone who can write to the parent). Emptying for a new document,
// discarding a document's folder and the final removal all work on the folder that was
// opened, so the files behind the link survive, and so does the link.
TEST(PrivateFolder, SwappedForALinkMidRunTheFilesBehindTheLinkSurvive) {
  ScratchDir scratch;
  const fs::path decoys = scratch / "decoys";
  fs::create_directories(decoys / "doc-AAAAAA");
  WriteFile(decoys / "letter.txt", "someone's letter");
  WriteFile(decoys / "doc-AAAAAA" / "photo.jpg", "someone's photo");
  {
    PrivateFolder folder = PrivateFolder::Create(scratch / "temp");
    const fs::path doc = folder.MakeSubfolder("doc-");
    WriteFile(doc / "attachment.bin", "plain bytes");
    fs::rename(scratch / "temp", scratch / "moved");
    fs::create_directory_symlink(decoys, scratch / "temp");

    folder.Empty();                                  // File > New
    folder.Discard(folder.Path() / "doc-AAAAAA");    // a document's folder by name
    EXPECT_FALSE(fs::exists(scratch / "moved" / doc.filename())) << "the opened folder is the one emptied";
  }                                                  // exit
  EXPECT_EQ(ReadFile(decoys / "letter.txt"), "someone's letter");
  EXPECT_EQ(ReadFile(decoys / "doc-AAAAAA" / "photo.jpg"), "someone's photo");
  EXPECT_TRUE(fs::is_symlink(scratch / "temp"));
}

}  // namespace
}  // namespace lockleaf::store
