// lockleaf-cli save killed with SIGKILL at random moments: the target is
// always the old file or a complete new one, and once the next run has
// started, no file under the folders involved holds plain attachment bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "TestSupport.h"
#include "support/Process.h"

extern char** environ;

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::Json;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;
using Clock = std::chrono::steady_clock;

// TMPDIR of the child processes for one scope.
class TmpDirForChildren {
 public:
  explicit TmpDirForChildren(const fs::path& dir) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpDirForChildren() {
    if (old_) ::setenv("TMPDIR", old_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  TmpDirForChildren(const TmpDirForChildren&) = delete;
  TmpDirForChildren& operator=(const TmpDirForChildren&) = delete;

 private:
  std::optional<std::string> old_;
};

// Starts lockleaf-cli with its output thrown away; the caller waits for it.
pid_t Start(const std::vector<std::string>& args) {
  std::vector<std::string> all{LOCKLEAF_CLI_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execve(argv[0], argv.data(), environ);
    ::_exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool Contains(const fs::path& file, const std::string& marker) {
  return ReadFile(file).find(marker) != std::string::npos;
}

TEST(CrashSafety, KilledSavesLeaveTheOldOrTheNewFileAndNoPlainBytes) {
  ScratchDir root;
  const fs::path data = root / "data", docs = root / "docs", tmp = root / "tmp", src = root / "src";
  for (const auto& d : {data, docs, tmp, src}) fs::create_directories(d);
  TmpDirForChildren tmpDir(tmp);

  std::mt19937_64 gen(std::random_device{}());
  const std::string marker = "LOCKLEAF-PLAIN-MARKER-" + std::to_string(gen());
  // Random bytes are stored, not deflated: the archive holds the marker as is.
  std::string big(24 << 20, '\0');
  for (size_t i = 0; i < big.size(); i += 8) {
    const auto w = gen();
    std::memcpy(big.data() + i, &w, 8);
  }
  for (size_t at = 0; at + marker.size() < big.size(); at += 1 << 20) big.replace(at, marker.size(), marker);
  WriteFile(src / "big.bin", big);
  WriteFile(src / "old.txt", "the old attachment " + marker);
  WriteFile(src / "old-text.txt", "old");
  WriteFile(src / "new-text.txt", "new");
  WriteFile(src / "pw", "secret\n");
  const fs::path target = docs / "message.xml";
  auto save = [&](const char* text, const char* attachment) {
    return std::vector<std::string>{"--data-dir", data.string(), "save", target.string(), "--text-file",
                                    (src / text).string(), "--attach", (src / attachment).string(),
                                    "--password-file", (src / "pw").string()};
  };
  const std::string oldSha = testing::Sha256Hex(ReadFile(src / "old.txt"));
  const std::string newSha = testing::Sha256Hex(big);

  ASSERT_EQ(WEXITSTATUS(Wait(Start(save("old-text.txt", "old.txt")))), 0);
  const auto began = Clock::now();
  ASSERT_EQ(WEXITSTATUS(Wait(Start(save("new-text.txt", "big.bin")))), 0);
  const auto full = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began);
  ASSERT_EQ(WEXITSTATUS(Wait(Start(save("old-text.txt", "old.txt")))), 0);

  const auto deadline = Clock::now() + std::chrono::seconds(90);
  int killed = 0;
  for (int run = 0; run < 6 && Clock::now() < deadline; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const auto delay = std::chrono::microseconds(gen() % std::uint64_t(full.count() + 1));
    const pid_t pid = Start(save("new-text.txt", "big.bin"));
    std::this_thread::sleep_for(delay);
    ::kill(pid, SIGKILL);
    const int status = Wait(pid);
    if (WIFSIGNALED(status)) ++killed;

    // The next run: it opens the target, and sweeps what the killed one left.
    const fs::path out = root / ("out-" + std::to_string(run));
    const auto r = testsupport::RunProcess(LOCKLEAF_CLI_PATH,
                                           {"--data-dir", data.string(), "open", target.string(), "--password-file",
                                            (src / "pw").string(), "--json", "--extract-to", out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Json opened = Json::Parse(r.out);
    const bool isNew = opened["text"].Str() == "new";
    EXPECT_EQ(opened["text"].Str(), isNew ? "new" : "old");
    ASSERT_EQ(opened["attachments"].array.size(), 1u);
    EXPECT_EQ(opened["attachments"].array[0]["sha256"].Str(), isNew ? newSha : oldSha);

    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(root.Path())) {
      // The source and the folder the user extracted to hold the plain bytes by design.
      if (!e.is_regular_file() || e.path().parent_path() == src || e.path().parent_path() == out) continue;
      if (Contains(e.path(), marker)) left.push_back(e.path().lexically_relative(root.Path()).string());
    }
    EXPECT_EQ(left, std::vector<std::string>{}) << "plain attachment bytes outlived the killed save";
    fs::remove_all(out);
    std::vector<std::string> docsNames, tmpFiles;
    for (const auto& e : fs::directory_iterator(docs)) docsNames.push_back(e.path().filename().string());
    for (const auto& e : fs::recursive_directory_iterator(tmp)) tmpFiles.push_back(e.path().filename().string());
    EXPECT_EQ(docsNames, std::vector<std::string>{"message.xml"});
    // A run killed between making its folder and locking it leaves an empty
    // folder (swept a minute later); anything more outlived its run.
    for (const auto& name : tmpFiles) EXPECT_EQ(name.rfind(".lockleaf-work-", 0), 0u) << name;
    if (::testing::Test::HasFailure()) break;
    // Back to the old file, so every run can show which one it finds.
    ASSERT_EQ(WEXITSTATUS(Wait(Start(save("old-text.txt", "old.txt")))), 0);
  }
  EXPECT_GT(killed, 0) << "no run was killed before it ended";
}

}  // namespace
}  // namespace lockleaf::store
