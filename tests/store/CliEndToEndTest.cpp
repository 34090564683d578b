// lockleaf-cli end to end: two users exchange keys and a message, the
// commands refuse bad requests without changing any file, and the process
// keeps its secrets off the command line and out of core files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestSupport.h"
#include "pubkey/Random.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/PublicKeyFile.h"
#include "support/Process.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::Json;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Runs the real lockleaf-cli executable as a child process and checks its exit status, its two
// output streams and the files it leaves behind. Cli puts the data folder in front of the
// arguments and owns a folder for input files; User owns a data folder with a fresh key store that
// opens with "mango". Commands in one test share such a folder, so a later command sees what an
// earlier one stored and the order of the runs matters. ASSERT guards results that later steps
// build on. In these tests status 1 means the command was refused or failed, and 2 that the
// command line itself was rejected.
class Cli {
 public:
  // The caller's words follow the data folder option unchanged and in order, so a test decides
  // where its own options stand, even ahead of the command.
  testsupport::ProcessResult Run(const fs::path& dataDir, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--data-dir", dataDir.string()};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::RunProcess(LOCKLEAF_CLI_PATH, all);
  }
  // A secret file for a --...-file option.
  std::string Secret(const std::string& name, const std::string& value) {
    const fs::path p = io_ / name;
    std::string line = value;
    // The program drops one line break at the end of a password file, so the password is the value
    // alone. Secret("empty", "") therefore writes a file of just a line break, which reads as an
    // empty password.
    line.push_back('\n');
    WriteFile(p, line);
    return p.string();
  }
  fs::path Io() const { return io_.Path(); }

 private:
  ScratchDir io_;
};

// A new user: the store has no user name and no key pair yet, and no settings.ini is written
// beside it. Tests that need more add it with commands.
struct User {
  ScratchDir dir;
  // The store is written directly because the commands expect one to be there: on a folder without
  // it, store check ends with "File IO error".
  explicit User() { testing::WriteFile(dir / "settingsrsa.bin", MakeInitialKeyStore("mango")); }
};

// Follows one message from key generation to extraction. Each step uses what the one before it
// left: the exported file, bob's friend row, then the path that send prints.
TEST(CliEndToEnd, KeyExchangeSendAndOpen) {
  Cli cli;
  User alice, bob;
  const std::string mango = cli.Secret("mango", "mango");

  // Neither keys nor a user name exist here, and the complaint is about the keys, so export looks
  // for them before it looks at the name.
  auto r = cli.Run(alice.dir.Path(), {"store", "export-key", (cli.Io() / "early.PublicKey").string(),
                                      "--program-password-file", mango});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Generate a pair of keys first"), std::string::npos);

  // The name has to be set before the export below, because it becomes the nickname in the key
  // file and export refuses to run without it.
  ASSERT_EQ(cli.Run(alice.dir.Path(), {"store", "set-username", "alice", "--program-password-file", mango}).status, 0);
  r = cli.Run(alice.dir.Path(), {"store", "generate-key", "--bits", "1024", "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  // The modulus printed here is kept, to be compared with the one in the exported file.
  const Json generated = Json::Parse(r.out);
  EXPECT_EQ(generated["keysize"].Int(), 1024);
  // The flag for "yes" is written as -1, not 1, so the search is for that exact text.
  EXPECT_NE(ReadFile(alice.dir / "settings.ini").find("IsRSAKeysGenerated=-1"), std::string::npos);

  const fs::path exported = cli.Io() / "alice.PublicKey";
  ASSERT_EQ(cli.Run(alice.dir.Path(), {"store", "export-key", exported.string(), "--program-password-file", mango}).status, 0);
  // Runs on bob's folder and without a password: showing a public key file does not need the store
  // to be opened.
  r = cli.Run(bob.dir.Path(), {"pubkey", "show", exported.string(), "--json"});
  const Json row = Json::Parse(r.out);
  EXPECT_EQ(row["nickname"].Str(), "alice");
  EXPECT_EQ(row["modulus"].Str(), generated["modulus"].Str());

  // From here on alice is a row in bob's store, which is where send looks up the name given with
  // --to.
  ASSERT_EQ(cli.Run(bob.dir.Path(), {"friends", "import", exported.string(), "--program-password-file", mango}).status, 0);
  r = cli.Run(bob.dir.Path(), {"friends", "list", "--json", "--program-password-file", mango});
  ASSERT_EQ(Json::Parse(r.out)["friends"].array.size(), 1u);

  // The CRLF line ends are part of the check: the text must come back with the same bytes.
  const std::string text = "Hi alice,\r\nsee the file.\r\n";
  WriteFile(cli.Io() / "text.txt", text);
  WriteFile(cli.Io() / "notes.txt", "attached notes");
  ScratchDir outbox;
  // Bob has no key pair and needs none to send, since the message is encrypted to alice's public
  // key.
  r = cli.Run(bob.dir.Path(), {"send", "--text-file", (cli.Io() / "text.txt").string(), "--attach",
                               (cli.Io() / "notes.txt").string(), "--program-password-file", mango, "--to", "alice",
                               "--out-dir", outbox.Path().string()});
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard output holds the path of each message on a line of its own; with one recipient the
  // first line is the whole answer.
  const fs::path sent = r.out.substr(0, r.out.find('\n'));
  EXPECT_TRUE(sent.is_absolute());
  EXPECT_EQ(sent.parent_path(), outbox.Path());
  // rfind with position 0 can match only at the start, so this is a prefix test. What follows the
  // bracket is left open.
  EXPECT_EQ(sent.filename().string().rfind("Message-to-alice[", 0), 0u);

  // Only alice's private key opens it.
  ScratchDir extracted;
  // The "files" folder does not exist yet; open has to create it.
  r = cli.Run(alice.dir.Path(), {"open", sent.string(), "--program-password-file", mango, "--json", "--extract-to",
                                 (extracted / "files").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json opened = Json::Parse(r.out);
  EXPECT_EQ(opened["type"].Int(), 0);
  EXPECT_EQ(opened["text"].Str(), text);
  ASSERT_EQ(opened["attachments"].array.size(), 1u);
  EXPECT_EQ(opened["attachments"].array[0]["name"].Str(), "notes.txt");
  // The expected digest is computed here from the 14 bytes of the attachment, so the listing is
  // checked independently of the extracted file.
  EXPECT_EQ(opened["attachments"].array[0]["sha256"].Str(), testing::Sha256Hex("attached notes"));
  EXPECT_EQ(ReadFile(extracted / "files" / "notes.txt"), "attached notes");
  EXPECT_EQ(testing::Snapshot(extracted / "files").size(), 1u) << "work files left in the target folder";

  // The password is right for bob's own store, so the refusal comes from the missing private key
  // and not from the password.
  r = cli.Run(bob.dir.Path(), {"open", sent.string(), "--program-password-file", mango});
  EXPECT_EQ(r.status, 1) << "bob has no private key for this message";
}

// The cases share one user and one outbox, so each relies on the one before it having changed
// nothing.
TEST(CliEndToEnd, RefusedCommandsChangeNothing) {
  Cli cli;
  User user;
  const std::string mango = cli.Secret("mango", "mango");
  // Differs from the right password only in its capital letter, so a comparison that ignores case
  // would be noticed.
  const std::string wrong = cli.Secret("wrong", "Mango");
  const std::string fresh = cli.Secret("fresh", "fresh");
  WriteFile(cli.Io() / "text.txt", "x");
  // The row has a nickname but no key, length or modulus, so it does not count as a friend.
  WriteFile(cli.Io() / "bad.PublicKey", "<Root><Friend><Nickname>x</Nickname></Friend></Root>");
  // Bob must be a friend already, so that the remove and send cases below start with a name that
  // would succeed by itself.
  ASSERT_EQ(cli.Run(user.dir.Path(), {"friends", "import", (testing::DataDir() / "bob.PublicKey").string(),
                                      "--program-password-file", mango}).status, 0);
  ScratchDir outbox;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* message;
  };
  // Where a case lists two items, the good one comes first: alice before bad.PublicKey, bob before
  // nobody. A command that worked item by item would have changed something before it met the bad
  // one.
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
    // Taken anew for each case, so a difference is blamed on the command that made it.
    const auto before = testing::Snapshot(user.dir.Path());
    const auto r = cli.Run(user.dir.Path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(testing::Snapshot(user.dir.Path()), before);
    // Only the send case names this folder. It shows that bob gets no message when another
    // recipient is unknown.
    EXPECT_TRUE(fs::is_empty(outbox.Path()));
  }
  // An empty folder without a store gives its own error, distinct from a wrong password.
  ScratchDir nowhere;
  const auto r = cli.Run(nowhere.Path(), {"store", "check", "--program-password-file", mango});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("File IO error"), std::string::npos);
}

// "hunter2" stands for the secret in each case. The refusal must come before any work is done,
// whichever command is named.
TEST(CliEndToEnd, SecretsGivenOnTheCommandLineAreRefusedUnseen) {
  Cli cli;
  User user;
  const std::string mango = cli.Secret("mango", "mango");
  WriteFile(cli.Io() / "text.txt", "x");
  const std::string text = (cli.Io() / "text.txt").string();
  const fs::path target = cli.Io() / "out.xml";
  const std::string message = (testing::DataDir() / "msg_type1_basic.xml").string();
  // The option appears with its value as the next word, joined by an equals sign, in capitals and
  // ahead of the command, so the check cannot depend on one spelling or one position.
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
    // Reads args[2], so a new case needs at least three words.
    SCOPED_TRACE(args[0] + " " + args[2]);
    const auto before = testing::Snapshot(user.dir.Path());
    const auto r = cli.Run(user.dir.Path(), args);
    // Status 2, not 1: the command line is rejected before the command runs.
    EXPECT_EQ(r.status, 2);
    // The whole message is compared, not just a part. It is the same for each option and repeats
    // nothing from the arguments, so the secret cannot appear in it.
    EXPECT_EQ(r.err, "lockleaf-cli: secrets are read from files: use --password-file FILE (- for standard input)\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(testing::Snapshot(user.dir.Path()), before);
    // Matters for the save and file encrypt cases, which name this path as their output.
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

// The "soft hard" core size limits of a running process.
TEST(CliEndToEnd, TheRunningProgramCannotWriteACoreFile) {
  Cli cli;
  const std::string phrase = cli.Secret("phrase", "p");
  int input[2];
  ASSERT_EQ(::pipe(input), 0);
  const pid_t pid = ::fork();
  // The child must close its copy of the write end as well. If it kept it, its own standard input
  // would never reach end of file and the waitpid below would not return.
  if (pid == 0) {
    ::dup2(input[0], STDIN_FILENO);
    ::close(input[0]);
    ::close(input[1]);
    // Keeps the child's output out of the test's own output.
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDOUT_FILENO);
    ::dup2(quiet, STDERR_FILENO);
    // Start it with core files allowed: the program itself must turn them off.
    const rlimit allowed{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_CORE, &allowed);
    ::execl(LOCKLEAF_CLI_PATH, "lockleaf-cli", "text", "encrypt", "--pass-phrase-file", phrase.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Only the parent gets here: the child is either replaced by execl or ended by _exit(127), which
  // skips the exit handlers inherited from the test. A failed fork, -1, is caught here too.
  ASSERT_GT(pid, 0);
  ::close(input[0]);
  // It waits for its standard input meanwhile.
  std::string limits;
  // The steady clock does not jump when the system time is set, so the wait stays bounded at about
  // five seconds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every 5 ms because the child may not have reached execl, or its own setrlimit call, when
  // the parent first looks.
  while ((limits = testsupport::CoreLimits(pid)) != "0 0" && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Limits survive exec, so the program starts with the ones the child set, 1048576 bytes each.
  // Both must drop: with only the soft limit at 0, the process could raise it again up to the hard
  // one.
  EXPECT_EQ(limits, "0 0");
  ::close(input[1]);
  // With the write end closed the program sees an empty input, encrypts it and ends. waitpid also
  // collects the child, so no zombie stays behind.
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Tells a normal end from death by a signal; exit code 127 here would mean execl had failed.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A type 0 message needs the program password and type 1 a message password; type 3 opens with
// neither. Without its password the command fails and names the option to add.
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

  // A wrong message password is an error, and nothing of the body is printed.
  const std::string wrong = cli.Secret("wrong", "tulip");
  for (const char* fixture : {"msg_type1_attachments.xml", "msg_type1_basic.xml"}) {
    SCOPED_TRACE(fixture);
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"open", (testing::DataDir() / fixture).string(), "--password-file", wrong};
      if (json) args.push_back("--json");
      r = cli.Run(user.dir.Path(), args);
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("wrong password"), std::string::npos) << r.err;
      // Standard output stays empty in both formats, so a script reading JSON does not get half an
      // object either.
      EXPECT_EQ(r.out, "");
    }
  }

  // A message with nothing but its type still opens. Missing elements give empty fields, not an
  // error.
  WriteFile(cli.Io() / "t3.xml", "<Root><Message><Type>3</Type></Message></Root>");
  r = cli.Run(user.dir.Path(), {"open", (cli.Io() / "t3.xml").string(), "--json"});
  EXPECT_EQ(r.status, 0);
  // The complete line is compared, so the order of the keys, the spacing and the final line break
  // are all fixed by this test.
  EXPECT_EQ(r.out, "{\"type\": 3, \"text\": \"\", \"attachments\": [], \"entries\": [], \"notices\": []}\n");

  // save then open with the same password.
  WriteFile(cli.Io() / "text.txt", "caf\xC3\xA9\r\n");
  // This file is used again at the end of the test, as the existing file that a refused save must
  // leave alone.
  const fs::path saved = cli.Io() / "saved.xml";
  ASSERT_EQ(cli.Run(user.dir.Path(), {"save", saved.string(), "--text-file", (cli.Io() / "text.txt").string(),
                                      "--password-file", pw}).status, 0);
  r = cli.Run(user.dir.Path(), {"open", saved.string(), "--password-file", pw});
  // Plain output is the text and nothing more; no line break is added after it.
  EXPECT_EQ(r.out, "caf\xC3\xA9\r\n");

  // A text that decodes but is not UTF-8, as another program may have saved it,
  // is printed as stored, with a notice that it may also be a wrong password.
  const fs::path latin1 = cli.Io() / "latin1.xml";
  {
    // Written through the library because the save command refuses such a text. A lone E9 byte is
    // Latin-1 for an accented e and is not valid UTF-8 before a CR.
    pubkey::OsRandom random;
    SaveMessageFile(latin1, kTypePassword, "caf\xE9\r\n", nullptr, MessageSecrets{"Tulip&Anchor 7", nullptr}, random);
  }
  r = cli.Run(user.dir.Path(), {"open", latin1.string(), "--password-file", pw});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("not UTF-8 (another encoding, or a wrong password)"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "caf\xE9\r\n");

  // No message is written under an empty password, and an old file stays as it was.
  const std::string empty = cli.Secret("empty", "");
  for (const bool exists : {false, true}) {
    // saved.xml comes from the save further up and must keep its bytes; new.xml must not come into
    // being. The comparison of fs::exists with exists covers both rounds.
    const fs::path target = cli.Io() / (exists ? "saved.xml" : "new.xml");
    const std::string before = exists ? ReadFile(target) : std::string();
    r = cli.Run(user.dir.Path(), {"save", target.string(), "--text-file", (cli.Io() / "text.txt").string(),
                                  "--password-file", empty});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("empty message password is not accepted"), std::string::npos) << r.err;
    EXPECT_EQ(fs::exists(target), exists);
    if (exists) {
      EXPECT_EQ(ReadFile(target), before);
    }
  }
}

// alice.PublicKey of the test data: its modulus without the leading zero, ":101",
// through `printf '%s' ... | sha256sum`, cut to 32 digits and grouped by hand.
constexpr const char* kAliceFingerprint = "0029 4452 233F 62D9 B470 C529 0418 6449";

// The steps build up one store: two friends, then bob with a changed key, then an own key pair and
// a user name.
TEST(CliEndToEnd, FingerprintsAndImportsThatKnowTheFriends) {
  Cli cli;
  User user;
  const std::string mango = cli.Secret("mango", "mango");
  const fs::path alice = testing::DataDir() / "alice.PublicKey";
  const fs::path bob = testing::DataDir() / "bob.PublicKey";

  auto r = cli.Run(user.dir.Path(), {"pubkey", "show", alice.string(), "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The expected value was worked out without the program, so a change of the formula shows up
  // here, which comparing the program with itself would miss.
  EXPECT_EQ(Json::Parse(r.out)["fingerprint"].Str(), kAliceFingerprint);
  r = cli.Run(user.dir.Path(), {"store", "show", "--json", "--program-password-file", mango});
  EXPECT_TRUE(Json::Parse(r.out)["fingerprint"].IsNull()) << "no own key yet";

  r = cli.Run(user.dir.Path(), {"friends", "import", alice.string(), bob.string(), "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2 friends added\n");
  // Importing a known key again is no error: the status is 0, the count is 0, and a second line
  // names the file and the friend.
  r = cli.Run(user.dir.Path(), {"friends", "import", alice.string(), "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0 friends added\nalice.PublicKey: already a friend: alice\n");
  r = cli.Run(user.dir.Path(), {"friends", "list", "--json", "--program-password-file", mango});
  const Json friends = Json::Parse(r.out)["friends"];
  ASSERT_EQ(friends.array.size(), 2u);
  EXPECT_EQ(friends.array[0]["fingerprint"].Str(), kAliceFingerprint);
  EXPECT_EQ(friends.array[1]["nickname"].Str(), "bob");
  const std::string bobFingerprint = friends.array[1]["fingerprint"].Str();

  // bob comes back with another key: refused with both fingerprints, unless --replace.
  std::string other = ReadFile(bob);
  // The character before the closing tag is the last hex digit of the modulus. It becomes F, or D
  // if it was F already, so it does change; both are odd digits, which keeps the modulus odd as an
  // RSA modulus is.
  const auto last = other.find("</Modulus>") - 1;
  other[last] = other[last] == 'F' ? 'D' : 'F';
  // The file has another name but the nickname inside is still bob, so the conflict is found by
  // nickname.
  const fs::path changed = cli.Io() / "bob-new.PublicKey";
  WriteFile(changed, other);
  r = cli.Run(user.dir.Path(), {"pubkey", "show", changed.string(), "--json"});
  const std::string newFingerprint = Json::Parse(r.out)["fingerprint"].Str();
  const auto before = testing::Snapshot(user.dir.Path());
  r = cli.Run(user.dir.Path(), {"friends", "import", changed.string(), "--program-password-file", mango});
  EXPECT_EQ(r.status, 1);
  // One line break means one line of error, with both fingerprints side by side for the user to
  // compare.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find(bobFingerprint), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(newFingerprint), std::string::npos) << r.err;
  EXPECT_EQ(testing::Snapshot(user.dir.Path()), before);
  r = cli.Run(user.dir.Path(),
              {"friends", "import", changed.string(), "--replace", "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  r = cli.Run(user.dir.Path(), {"friends", "list", "--json", "--program-password-file", mango});
  // Replacing exchanges the key in the row: there are still two friends, and bob keeps second
  // place.
  const Json after = Json::Parse(r.out)["friends"];
  ASSERT_EQ(after.array.size(), 2u);
  EXPECT_EQ(after.array[1]["nickname"].Str(), "bob");
  EXPECT_EQ(after.array[1]["fingerprint"].Str(), newFingerprint);

  // The own key's fingerprint is the one its exported file shows.
  ASSERT_EQ(cli.Run(user.dir.Path(), {"store", "generate-key", "--bits", "1024", "--program-password-file", mango})
                .status, 0);
  const fs::path mine = cli.Io() / "mine.PublicKey";
  // Now the keys exist and only the name is missing, so export gets past its first check and stops
  // at the second.
  r = cli.Run(user.dir.Path(), {"store", "export-key", mine.string(), "--program-password-file", mango});
  EXPECT_EQ(r.status, 1) << "no user name yet";
  EXPECT_NE(r.err.find("set a user name first"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(mine));
  ASSERT_EQ(cli.Run(user.dir.Path(), {"store", "set-username", "me", "--program-password-file", mango}).status, 0);
  ASSERT_EQ(cli.Run(user.dir.Path(), {"store", "export-key", mine.string(), "--program-password-file", mango}).status,
            0);
  const std::string exported =
      Json::Parse(cli.Run(user.dir.Path(), {"pubkey", "show", mine.string(), "--json"}).out)["fingerprint"].Str();
  r = cli.Run(user.dir.Path(), {"store", "show", "--json", "--program-password-file", mango});
  // One fingerprint comes from the exported file, the other from the store. They must agree, since
  // friends compare the one with the other.
  EXPECT_EQ(Json::Parse(r.out)["fingerprint"].Str(), exported);
}

TEST(CliEndToEnd, ExportLooksAtTheKeysNotTheSettingsFlag) {
  // A store with a key pair but no settings.ini saying so (made by another program).
  Cli cli;
  ScratchDir dir;
  // Only the store is copied, so the keys inside it are the sole evidence that a pair exists.
  WriteFile(dir / "settingsrsa.bin", ReadFile(testing::DataDir() / "store_alice" / "settingsrsa.bin"));
  const std::string password = cli.Secret("pw", "Juniper*Falls*31");
  const fs::path out = cli.Io() / "alice.PublicKey";
  const auto r = cli.Run(dir.Path(), {"store", "export-key", out.string(), "--program-password-file", password});
  ASSERT_EQ(r.status, 0) << r.err;
  // The parsed rows are compared, not the bytes, so a different layout of the XML would not fail
  // the test.
  EXPECT_EQ(ImportPublicKey(out), ImportPublicKey(testing::DataDir() / "alice.PublicKey"));
}

// The bad row stands between two good ones, so the test shows both that work before the failure is
// kept and that work after it is still done.
TEST(CliEndToEnd, SendGoesOnPastAFriendThatFailsAndReportsIt) {
  Cli cli;
  User user;
  const std::string mango = cli.Secret("mango", "mango");
  // The friend list is replaced as a whole and saved under the same password, so the send command
  // below opens the store normally.
  KeyStoreImage image = LoadKeyStore(user.dir.Path(), "mango");
  // A row as an older import could leave it: its key cannot encrypt anything.
  image.friends = {*ImportPublicKey(testing::DataDir() / "alice.PublicKey"), {"broken", "1024", "3", "XYZ"},
                   *ImportPublicKey(testing::DataDir() / "bob.PublicKey")};
  SaveKeyStore(user.dir.Path(), "mango", image);
  WriteFile(cli.Io() / "text.txt", "hello");
  ScratchDir outbox;
  const auto r = cli.Run(user.dir.Path(), {"send", "--text-file", (cli.Io() / "text.txt").string(), "--all",
                                           "--program-password-file", mango, "--out-dir", outbox.Path().string()});
  // Two of three messages are written, yet the status is 1: a partial success counts as a failure.
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> written;
  // Collects the finished lines. For "a\nb\n" it takes "a" from 0 to 1, goes on at 2 for "b", and
  // stops at 4 when no line break is found.
  for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    written.push_back(r.out.substr(at, end - at));
  ASSERT_EQ(written.size(), 2u) << r.out;
  EXPECT_NE(written[0].find("Message-to-alice["), std::string::npos);
  EXPECT_NE(written[1].find("Message-to-bob["), std::string::npos);
  // No partly written file for the broken friend may stay in the folder.
  EXPECT_EQ(testing::Snapshot(outbox.Path()).size(), 2u);
  EXPECT_NE(r.err.find("broken: "), std::string::npos) << r.err;
  // The error also lists the messages that were written, so the user can tell who is already
  // served.
  for (const auto& path : written) EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
}

TEST(CliEndToEnd, DamagedStoreIsNamedAndWritesAreOwnerOnly) {
  Cli cli;
  User user;
  const std::string mango = cli.Secret("mango", "mango");
  const std::string wrong = cli.Secret("wrong", "papaya");
  const fs::path store = user.dir / "settingsrsa.bin";
  // Starts from a store that group and others can read; the next command that writes it must
  // narrow the mode.
  ASSERT_EQ(::chmod(store.c_str(), 0644), 0);
  ASSERT_EQ(cli.Run(user.dir.Path(), {"store", "set-username", "me", "--program-password-file", mango}).status, 0);
  struct stat st {};
  ASSERT_EQ(::stat(store.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string good = ReadFile(store);
  // Cuts 16 bytes off the end and leaves the beginning as it was. The program can still tell the
  // right password from a wrong one on the shortened file.
  WriteFile(store, good.substr(0, good.size() - 16));
  // With the right password the damage is named; with a wrong one the password is. Mixing them up
  // would send a user looking for the wrong problem.
  for (const auto& [password, message] : {std::pair{mango, "The key store settingsrsa.bin is damaged"},
                                          std::pair{wrong, "wrong program password"}}) {
    const auto r = cli.Run(user.dir.Path(), {"store", "show", "--program-password-file", password});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

TEST(CliEndToEnd, MissingOutputFoldersAreNamedAndExtractedFilesAreOwnerOnly) {
  Cli cli;
  User user;
  const std::string pw = cli.Secret("pw", "Tulip&Anchor 7");
  const std::string fixture = (testing::DataDir() / "msg_type1_attachments.xml").string();
  WriteFile(cli.Io() / "text.txt", "x");
  WriteFile(cli.Io() / "plain-file", "not a folder");
  const fs::path missing = cli.Io() / "missing" / "deeper";
  // Its parent is a regular file, so no folder can be made there, even by root. A folder without
  // write permission would not stop root.
  const fs::path blocked = cli.Io() / "plain-file" / "out";
  struct Case {
    const char* what;
    std::vector<std::string> args;
    // A std::string, because these paths are built at run time; a pointer into a temporary string
    // would dangle.
    std::string named;
  };
  const std::vector<Case> cases = {
      {"save into a missing folder",
       {"save", (missing / "m.xml").string(), "--text-file", (cli.Io() / "text.txt").string(), "--no-password"},
       missing.string()},
      {"extract into a folder that cannot be made", {"open", fixture, "--password-file", pw, "--extract-to",
       blocked.string()}, blocked.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = cli.Run(user.dir.Path(), c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
  // Save must not create the missing folders on its way to the error.
  EXPECT_FALSE(fs::exists(cli.Io() / "missing"));

  // Extracted files are 0600 even under a umask that grants everything.
  const mode_t old = ::umask(0);
  const fs::path out = cli.Io() / "out";
  const auto r = cli.Run(user.dir.Path(), {"open", fixture, "--password-file", pw, "--extract-to", out.string()});
  ::umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  // Counted so that an empty folder, over which the loop would check nothing, fails the test.
  int files = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    ++files;
    EXPECT_EQ(e.status().permissions(), fs::perms::owner_read | fs::perms::owner_write) << e.path();
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace lockleaf::store
