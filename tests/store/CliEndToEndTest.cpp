// lockleaf-cli end to end: two users exchange keys and a message, and the
// commands refuse bad requests without changing any file.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "store/KeyStore.h"
#include "support/Process.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::Json;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

class Cli {
 public:
  testsupport::ProcessResult Run(const fs::path& dataDir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--data-dir", dataDir.string()};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::RunProcess(LOCKLEAF_CLI_PATH, all);
  }
  // A secret file for a --...-file option.
  std::string Secret(const std::string& name, const std::string& value) {
    const fs::path p = io_ / name;
    std::string line = value;
    line.push_back('\n');
    WriteFile(p, line);
    return p.string();
  }
  fs::path Io() const { return io_.Path(); }

 private:
  ScratchDir io_;
};

struct User {
  ScratchDir dir;
  explicit User() { testing::WriteFile(dir / "settingsrsa.bin", MakeInitialKeyStore("mango")); }
};

TEST(CliEndToEnd, KeyExchangeSendAndOpen) {
  Cli cli;
  User alice, bob;
  const std::string mango = cli.Secret("mango", "mango");

  auto r = cli.Run(alice.dir.Path(), {"store", "export-key", (cli.Io() / "early.PublicKey").string(),
                                      "--program-password-file", mango});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Generate a pair of keys first"), std::string::npos);

  ASSERT_EQ(cli.Run(alice.dir.Path(), {"store", "set-username", "alice", "--program-password-file", mango}).status, 0);
  r = cli.Run(alice.dir.Path(), {"store", "generate-key", "--bits", "1024", "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json generated = Json::Parse(r.out);
  EXPECT_EQ(generated["keysize"].Int(), 1024);
  EXPECT_NE(ReadFile(alice.dir / "settings.ini").find("IsRSAKeysGenerated=-1"), std::string::npos);

  const fs::path exported = cli.Io() / "alice.PublicKey";
  ASSERT_EQ(cli.Run(alice.dir.Path(), {"store", "export-key", exported.string(), "--program-password-file", mango}).status, 0);
  r = cli.Run(bob.dir.Path(), {"pubkey", "show", exported.string(), "--json"});
  const Json row = Json::Parse(r.out);
  EXPECT_EQ(row["nickname"].Str(), "alice");
  EXPECT_EQ(row["modulus"].Str(), generated["modulus"].Str());

  ASSERT_EQ(cli.Run(bob.dir.Path(), {"friends", "import", exported.string(), "--program-password-file", mango}).status, 0);
  r = cli.Run(bob.dir.Path(), {"friends", "list", "--json", "--program-password-file", mango});
  ASSERT_EQ(Json::Parse(r.out)["friends"].array.size(), 1u);

  const std::string text = "Hi alice,\r\nsee the file.\r\n";
  WriteFile(cli.Io() / "text.txt", text);
  WriteFile(cli.Io() / "notes.txt", "attached notes");
  ScratchDir outbox;
  r = cli.Run(bob.dir.Path(), {"send", "--text-file", (cli.Io() / "text.txt").string(), "--attach",
                               (cli.Io() / "notes.txt").string(), "--program-password-file", mango, "--to", "alice",
                               "--out-dir", outbox.Path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const fs::path sent = r.out.substr(0, r.out.find('\n'));
  EXPECT_TRUE(sent.is_absolute());
  EXPECT_EQ(sent.parent_path(), outbox.Path());
  EXPECT_EQ(sent.filename().string().rfind("Message-to-alice[", 0), 0u);

  // Only alice's private key opens it.
  ScratchDir extracted;
  r = cli.Run(alice.dir.Path(), {"open", sent.string(), "--program-password-file", mango, "--json", "--extract-to",
                                 (extracted / "files").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json opened = Json::Parse(r.out);
  EXPECT_EQ(opened["type"].Int(), 0);
  EXPECT_EQ(opened["text"].Str(), text);
  ASSERT_EQ(opened["attachments"].array.size(), 1u);
  EXPECT_EQ(opened["attachments"].array[0]["name"].Str(), "notes.txt");
  EXPECT_EQ(opened["attachments"].array[0]["sha256"].Str(), testing::Sha256Hex("attached notes"));
  EXPECT_EQ(ReadFile(extracted / "files" / "notes.txt"), "attached notes");
  EXPECT_EQ(testing::Snapshot(extracted / "files").size(), 1u) << "work files left in the target folder";

  r = cli.Run(bob.dir.Path(), {"open", sent.string(), "--program-password-file", mango});
  EXPECT_EQ(r.status, 1) << "bob has no private key for this message";
}

TEST(CliEndToEnd, RefusedCommandsChangeNothing) {
  Cli cli;
  User user;
  const std::string mango = cli.Secret("mango", "mango");
  const std::string wrong = cli.Secret("wrong", "Mango");
  const std::string fresh = cli.Secret("fresh", "fresh");
  WriteFile(cli.Io() / "text.txt", "x");
  WriteFile(cli.Io() / "bad.PublicKey", "<Root><Friend><Nickname>x</Nickname></Friend></Root>");
  ASSERT_EQ(cli.Run(user.dir.Path(), {"friends", "import", (testing::DataDir() / "bob.PublicKey").string(),
                                      "--program-password-file", mango}).status, 0);
  ScratchDir outbox;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"wrong password", {"store", "check", "--program-password-file", wrong}, "wrong program password"},
      {"passwd with a wrong old one", {"store", "passwd", "--program-password-file", wrong, "--new-password-file", fresh},
       "wrong program password"},
      {"import of a file without a row", {"friends", "import", (testing::DataDir() / "alice.PublicKey").string(),
       (cli.Io() / "bad.PublicKey").string(), "--program-password-file", mango}, "bad.PublicKey"},
      {"remove of an unknown nickname", {"friends", "remove", "bob", "nobody", "--program-password-file", mango}, "nobody"},
      {"send to an unknown nickname", {"send", "--text-file", (cli.Io() / "text.txt").string(), "--program-password-file",
       mango, "--to", "bob", "--to", "nobody", "--out-dir", outbox.Path().string()}, "nobody"},
      {"bad key size", {"store", "generate-key", "--bits", "1000", "--program-password-file", mango}, "Invalid RSA key size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = testing::Snapshot(user.dir.Path());
    const auto r = cli.Run(user.dir.Path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(testing::Snapshot(user.dir.Path()), before);
    EXPECT_TRUE(fs::is_empty(outbox.Path()));
  }
  ScratchDir nowhere;
  const auto r = cli.Run(nowhere.Path(), {"store", "check", "--program-password-file", mango});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File IO error"), std::string::npos);
}

TEST(CliEndToEnd, SecretsGivenOnTheCommandLineAreRefusedUnseen) {
  Cli cli;
  User user;
  const std::string mango = cli.Secret("mango", "mango");
  WriteFile(cli.Io() / "text.txt", "x");
  const std::string text = (cli.Io() / "text.txt").string();
  const fs::path target = cli.Io() / "out.xml";
  const std::string message = (testing::DataDir() / "msg_type1_basic.xml").string();
  const std::vector<std::vector<std::string>> cases = {
      {"open", message, "--password", "hunter2"},
      {"open", message, "--message-password", "hunter2"},
      {"save", target.string(), "--text-file", text, "--password=hunter2"},
      {"store", "check", "--program-password", "hunter2"},
      {"store", "passwd", "--program-password-file", mango, "--new-password", "hunter2"},
      {"text", "encrypt", "--pass-phrase", "hunter2"},
      {"file", "encrypt", "--passphrase", "hunter2", text, target.string()},
      {"rsa", "decrypt", "--keysize", "1024", "--modulus", "AB", "--key", "hunter2"},
      {"friends", "list", "--PASSWORD", "hunter2"},
      {"--secret", "hunter2", "store", "check"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + " " + args[2]);
    const auto before = testing::Snapshot(user.dir.Path());
    const auto r = cli.Run(user.dir.Path(), args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "lockleaf-cli: secrets are read from files: use --password-file FILE (- for standard input)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testing::Snapshot(user.dir.Path()), before);
    EXPECT_FALSE(fs::exists(target));
  }
  // The file forms, a flag named after a password, and words after "--" pass.
  auto r = cli.Run(user.dir.Path(), {"save", target.string(), "--text-file", text, "--no-password"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = cli.Run(user.dir.Path(), {"digest", "sha512", "--", "--password"});
  EXPECT_EQ(r.status, 0) << r.err;
  r = cli.Run(user.dir.Path(), {"store", "check", "--program-password-file", mango});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(CliEndToEnd, OpenReportsWhatEachTypeNeeds) {
  Cli cli;
  User user;
  const std::string pw = cli.Secret("pw", "Tulip&Anchor 7");
  auto r = cli.Run(user.dir.Path(), {"open", (testing::DataDir() / "msg_type1_attachments.xml").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--password-file"), std::string::npos);
  r = cli.Run(user.dir.Path(), {"open", (testing::DataDir() / "msg_type0_to_alice.xml").string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--program-password-file"), std::string::npos);

  // A wrong message password is no error: unreadable text (valid UTF-8 on output) and the notice.
  const std::string wrong = cli.Secret("wrong", "tulip");
  r = cli.Run(user.dir.Path(), {"open", (testing::DataDir() / "msg_type1_attachments.xml").string(), "--password-file", wrong});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("lockleaf-cli: notice: Attachment corrupted. [Not verified MD5]"), std::string::npos);

  WriteFile(cli.Io() / "t3.xml", "<Root><Message><Type>3</Type></Message></Root>");
  r = cli.Run(user.dir.Path(), {"open", (cli.Io() / "t3.xml").string(), "--json"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "{\"type\": 3, \"text\": \"\", \"attachments\": [], \"notices\": []}\n");

  // save then open with the same password.
  WriteFile(cli.Io() / "text.txt", "caf\xC3\xA9\r\n");
  const fs::path saved = cli.Io() / "saved.xml";
  ASSERT_EQ(cli.Run(user.dir.Path(), {"save", saved.string(), "--text-file", (cli.Io() / "text.txt").string(),
                                      "--password-file", pw}).status, 0);
  r = cli.Run(user.dir.Path(), {"open", saved.string(), "--password-file", pw});
  EXPECT_EQ(r.out, "caf\xC3\xA9\r\n");
}

}  // namespace
}  // namespace lockleaf::store
