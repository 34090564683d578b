// The order of an atomic write's system calls, seen through a recording FileCalls:
// the file's data is synced before the rename puts it in place and the folder after
// it, and a failure at any step leaves the old file, no temporary file, and an error
// that names the target and the cause.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "store/AtomicFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Forwards every call to the system and writes down what was called on which file;
// the call named `failing` fails with `err` instead.
class Recorder : public crypto::FileCalls {
 public:
  explicit Recorder(std::string failing = {}, int err = 0) : failing_(std::move(failing)), err_(err) {}

  int OpenUnnamed(const char* folder, mode_t mode) const override {
    const int fd = Fails("open") ? -1 : System().OpenUnnamed(folder, mode);
    Note("open", fd);
    return fd;
  }
  int MakeNamed(char* pattern) const override {
    const int fd = Fails("open") ? -1 : System().MakeNamed(pattern);
    Note("open", fd);
    return fd;
  }
  ssize_t Write(int fd, const void* data, std::size_t size) const override {
    Note("write", fd);
    return Fails("write") ? -1 : System().Write(fd, data, size);
  }
  int SyncFile(int fd) const override {
    Note("sync-file", fd);
    return Fails("sync-file") ? -1 : System().SyncFile(fd);
  }
  int LinkUnnamed(int fd, const char* name) const override {
    Note("link", fd);
    return Fails("link") ? -1 : System().LinkUnnamed(fd, name);
  }
  int Close(int fd) const override {
    Note("close", fd);
    const int rc = System().Close(fd);
    return Fails("close") ? -1 : rc;
  }
  int Rename(const char* from, const char* to) const override {
    Note("rename", -1);
    return Fails("rename") ? -1 : System().Rename(from, to);
  }
  int SyncFolder(const char* folder) const override {
    Note("sync-folder", -1);
    return Fails("sync-folder") ? -1 : System().SyncFolder(folder);
  }

  struct Call {
    std::string name;
    int fd;
  };
  const std::vector<Call>& Calls() const { return calls_; }
  // Where the first call of that name came; -1 when it never did.
  long long First(const std::string& name) const {
    const auto it = std::find_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.name == name; });
    return it == calls_.end() ? -1 : it - calls_.begin();
  }
  long long Last(const std::string& name) const {
    const auto it = std::find_if(calls_.rbegin(), calls_.rend(), [&](const Call& c) { return c.name == name; });
    return it == calls_.rend() ? -1 : calls_.rend() - it - 1;
  }

 private:
  bool Fails(const std::string& name) const {
    if (name != failing_) return false;
    errno = err_;
    return true;
  }
  void Note(const std::string& name, int fd) const { calls_.push_back({name, fd}); }

  std::string failing_;
  int err_;
  mutable std::vector<Call> calls_;
};

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(AtomicWriteOrder, DataIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
  ScratchDir dir;
  const fs::path target = dir / "diary.xml";
  WriteFile(target, "old");
  const Recorder calls;
  {
    AtomicFileWriter file(target, crypto::NewFileMode::kUmaskDefault, calls);
    file.Write("new content");
    file.Commit();
  }
  EXPECT_EQ(ReadFile(target), "new content");

  const auto opened = calls.First("open");
  const auto synced = calls.First("sync-file");
  const auto renamed = calls.First("rename");
  const auto folderSynced = calls.Last("sync-folder");
  ASSERT_GE(opened, 0);
  ASSERT_GE(synced, 0) << "the file's data is never synced";
  ASSERT_GE(renamed, 0);
  ASSERT_GE(folderSynced, 0) << "the folder is never synced";
  const int fd = calls.Calls()[static_cast<std::size_t>(opened)].fd;
  EXPECT_EQ(calls.Calls()[static_cast<std::size_t>(synced)].fd, fd) << "another file was synced";
  EXPECT_LT(calls.Last("write"), synced) << "bytes written after the sync";
  EXPECT_LT(synced, renamed) << "renamed before the data reached the disk";
  EXPECT_LT(renamed, folderSynced) << "the folder was synced before the rename";
  EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"diary.xml"});
}

// Each step failing in turn. Up to the rename the old file stays and the temporary
// file goes; a failed sync of the folder comes after the rename, so the new content is
// in place but may not survive a power cut, which is reported all the same.
TEST(AtomicWriteOrder, AFailingStepIsReportedWithTheTargetAndTheCause) {
  struct Case {
    const char* step;
    int err;
    const char* cause;
    const char* contentAfter;
  };
  const Case cases[] = {
      {"open", EACCES, "Permission denied", "old"},
      {"write", ENOSPC, "No space left on device", "old"},
      {"sync-file", EIO, "Input/output error", "old"},
      {"close", EIO, "Input/output error", "old"},
      {"rename", EXDEV, "Invalid cross-device link", "old"},
      {"sync-folder", EIO, "Input/output error", "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    ScratchDir dir;
    const fs::path target = dir / "diary.xml";
    WriteFile(target, "old");
    const Recorder calls(c.step, c.err);
    try {
      AtomicFileWriter file(target, crypto::NewFileMode::kUmaskDefault, calls);
      file.Write("new");
      file.Commit();
      ADD_FAILURE() << "no error";
    } catch (const StoreError& e) {
      EXPECT_EQ(std::string(e.what()), "File IO error: " + target.string() + ": " + c.cause);
    }
    EXPECT_EQ(ReadFile(target), c.contentAfter);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"diary.xml"});
  }
}

}  // namespace
}  // namespace lockleaf::store
