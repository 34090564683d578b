// lockleaf-cli's changes of the key store that are refused as a whole: an empty
// new program password, and key files that do not carry the .PublicKey name.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "support/Process.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::WriteFile;

struct Refusal {
  const char* what;
  std::vector<std::string> args;  // after --data-dir; IO stands for the io folder
  std::vector<std::string> named;  // each must be in the message
};

TEST(CliStoreChanges, RefusedChangesSayWhyAndLeaveTheStoreAsItWas) {
  ScratchDir io;
  WriteFile(io / "mango", "mango\n");
  WriteFile(io / "empty", "\n");
  WriteFile(io / "bob.txt", testing::ReadFile(testing::DataDir() / "bob.PublicKey"));
  WriteFile(io / "bob.publickey", testing::ReadFile(testing::DataDir() / "bob.PublicKey"));
  const std::string mango = (io / "mango").string();
  const std::string alice = (testing::DataDir() / "alice.PublicKey").string();
  const Refusal cases[] = {
      {"empty new password",
       {"store", "passwd", "--program-password-file", mango, "--new-password-file", (io / "empty").string()},
       {"empty"}},
      {"key files of other names beside a good one",
       {"friends", "import", alice, (io / "bob.txt").string(), (io / "bob.publickey").string(),
        "--program-password-file", mango},
       {"bob.txt", "bob.publickey", ".PublicKey"}},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir data;
    WriteFile(data / std::string(kKeyStoreFileName), MakeInitialKeyStore("mango"));
    const std::string before = testing::ReadFile(data / std::string(kKeyStoreFileName));
    std::vector<std::string> args = {"--data-dir", data.Path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = testsupport::RunProcess(LOCKLEAF_CLI_PATH, args);
    EXPECT_EQ(r.status, 1) << r.err;
    for (const std::string& word : c.named) EXPECT_NE(r.err.find(word), std::string::npos) << r.err;
    EXPECT_TRUE(testing::ReadFile(data / std::string(kKeyStoreFileName)) == before) << "the store changed";
    EXPECT_TRUE(CheckProgramPassword(data.Path(), "mango"));
  }
}

}  // namespace
}  // namespace lockleaf::store
