// lockleaf-cli and attachment names: open lists what became of every entry,
// extracts what it can without replacing anything (not even the message
// file) and exits 1 naming the rest; save and send refuse a file name that
// is not UTF-8 by name, without crashing or leaving a work folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "store/KeyStore.h"
#include "store/PublicKeyFile.h"
#include "support/Process.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::Json;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

testsupport::ProcessResult RunCli(const fs::path& dataDir, std::vector<std::string> args) {
  // Both words go in front of the command, so {"open", file} runs as --data-dir, dir, open, file.
  // Each test passes its own scratch folder here and so shares no key store or settings with
  // another.
  args.insert(args.begin(), {"--data-dir", dataDir.string()});
  return testsupport::RunProcess(LOCKLEAF_CLI_PATH, args);
}

// A type 2 message whose digest matches the archive, so extraction runs.
std::string PlainMessage(const std::string& zip) {
  crypto::Md5 md5;
  // The digest covers the raw archive bytes, before Base64: hashing the encoded text instead would
  // give a mismatch.
  md5.Update({reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()});
  const auto d = md5.Final();
  return "<Root><Message><Type>2</Type><AESPass>None</AESPass><Body>QUJD</Body><Files>" +
         crypto::Base64Encode(zip) + "</Files><FilesMD5>" + crypto::HexLower({d.data(), d.size()}) +
         "</FilesMD5></Message></Root>";
}

TEST(ArchiveCli, OpenExtractsWhatItCanListsEveryEntryAndExitsOneForTheRest) {
  // One folder, box, both holds the message and receives the attachments. That is what makes the
  // entry m.xml collide with the very file being read.
  ScratchDir data, box;
  const std::string message =
      PlainMessage(testing::BuildZip({{"a.txt", "one"}, {"a.txt", "two"}, {"../evil.txt", "x"}, {"m.xml", "inner"}}));
  WriteFile(box / "m.xml", message);
  const auto r = RunCli(data.Path(), {"open", (box / "m.xml").string(), "--json", "--extract-to", box.Path().string()});
  // One refused entry out of four is enough for status 1, although the other three were extracted.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("\"../evil.txt\" was not extracted"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(box / "m.xml"), message) << "the message file was replaced";
  EXPECT_EQ(testing::Snapshot(box.Path()),
            (std::map<std::string, std::string>{
                {"m.xml", message}, {"m (2).xml", "inner"}, {"a.txt", "one"}, {"a (2).txt", "two"}}));
  // Joined to box, "../evil.txt" would land in the parent of box, which the snapshot of box cannot
  // see, so it is looked for separately.
  EXPECT_FALSE(fs::exists(box.Path().parent_path() / "evil.txt"));

  const Json opened = Json::Parse(r.out);
  const auto& entries = opened["entries"].array;
  // The loop below indexes entries by position, so a wrong count has to end the test here.
  ASSERT_EQ(entries.size(), 4u) << r.out;
  // Stored name first, then the file name it was written under, in archive order. An empty second
  // half marks the refused entry, for which the loop expects a null file and a reason.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a.txt", "a.txt"}, {"a.txt", "a (2).txt"}, {"../evil.txt", ""}, {"m.xml", "m (2).xml"}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(entries[i]["name"].Str(), expected[i].first);
    if (expected[i].second.empty()) {
      EXPECT_TRUE(entries[i]["file"].IsNull());
      EXPECT_NE(entries[i]["reason"].Str(), "");
    } else {
      EXPECT_EQ(entries[i]["file"].Str(), (box / expected[i].second).string());
    }
  }
}

// The attachments are taken in one pass over the words: among other options
// they keep their order, and the options between them still count.
TEST(ArchiveCli, AttachmentsAmongOtherOptionsKeepTheirOrder) {
  ScratchDir data, io;
  // The order c, a, b is not alphabetical, so a list sorted by name anywhere between save and open
  // would show as a, b, c below.
  for (const char* name : {"c.txt", "a.txt", "b.txt"}) WriteFile(io / name, std::string("data of ") + name);
  WriteFile(io / "body.txt", "text\r\n");
  WriteFile(io / "pw", "pw");
  // The options between the attachments matter too: the text is compared after opening, and open
  // is given the same password file that save used.
  const auto saved = RunCli(data.Path(), {"save", (io / "m.xml").string(), "--attach", (io / "c.txt").string(),
                                          "--text-file", (io / "body.txt").string(), "--attach",
                                          (io / "a.txt").string(), "--password-file", (io / "pw").string(),
                                          "--attach", (io / "b.txt").string()});
  ASSERT_EQ(saved.status, 0) << saved.err;
  const auto r = RunCli(data.Path(), {"open", (io / "m.xml").string(), "--password-file", (io / "pw").string(),
                                      "--json", "--extract-to", (io / "out").string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json opened = Json::Parse(r.out);
  EXPECT_EQ(opened["text"].Str(), "text\r\n");
  const auto& entries = opened["entries"].array;
  ASSERT_EQ(entries.size(), 3u) << r.out;
  EXPECT_EQ(entries[0]["name"].Str(), "c.txt");
  EXPECT_EQ(entries[1]["name"].Str(), "a.txt");
  EXPECT_EQ(entries[2]["name"].Str(), "b.txt");
  EXPECT_EQ(ReadFile(io / "out" / "a.txt"), "data of a.txt");

  // Here --attach is the last word and has no value after it. That must be refused as a misuse of
  // the command line, with status 2 rather than the 1 of a failed operation, and before n.xml is
  // created.
  const auto missing = RunCli(data.Path(), {"save", (io / "n.xml").string(), "--text-file",
                                            (io / "body.txt").string(), "--no-password", "--attach"});
  EXPECT_EQ(missing.status, 2) << missing.err;
  EXPECT_FALSE(fs::exists(io / "n.xml"));
}

TEST(ArchiveCli, FoldersOpenMakesAreOwnerOnly) {
  ScratchDir data, io;
  WriteFile(io / "m.xml", PlainMessage(testing::BuildZip({{"sub/in.txt", "in"}})));
  const fs::path target = io / "new" / "deeper";
  // The child process inherits this umask. At 0 it masks nothing, so the modes read below are the
  // ones the program asked for; under a umask of 077 a careless request for 0777 would also end up
  // as 0700. The old value is put back before the first ASSERT, which could leave the test early.
  const mode_t old = ::umask(0);
  const auto r = RunCli(data.Path(), {"open", (io / "m.xml").string(), "--extract-to", target.string()});
  ::umask(old);
  ASSERT_EQ(r.status, 0) << r.err;
  // The first two folders come from the path given to --extract-to, the third from the entry's own
  // path.
  for (const fs::path& folder : {io / "new", target, target / "sub"})
    EXPECT_EQ(testsupport::ModeOf(folder), 0700u) << folder;
  EXPECT_EQ(testsupport::ModeOf(target / "sub" / "in.txt"), 0600u);
}

TEST(ArchiveCli, SaveAndSendRefuseANameThatIsNotUtf8ByName) {
  ScratchDir data, io, work, outbox;
  KeyStoreImage image;
  // The key store has to be on disk before it can be loaded, changed and saved again. It is needed
  // for send, which names alice as recipient; save works with --no-password.
  WriteFile(data / "settingsrsa.bin", MakeInitialKeyStore("mango"));
  image = LoadKeyStore(data.Path(), "mango");
  image.friends = {*ImportPublicKey(testing::DataDir() / "alice.PublicKey")};
  SaveKeyStore(data.Path(), "mango", image);
  WriteFile(io / "mango", "mango\n");
  WriteFile(io / "text.txt", "hello");
  // In UTF-8 the byte E9 opens a three-byte character, but a dot follows it instead of a
  // continuation byte, so the name is not well formed.
  const fs::path latin1 = io / "caf\xE9.txt";
  WriteFile(latin1, "bytes");

  const char* before = ::getenv("TMPDIR");
  // The text is copied because the setenv that follows may invalidate the pointer from getenv.
  // From then on, before only tells whether the variable was set at all.
  const std::string saved = before ? before : "";
  ::setenv("TMPDIR", work.Path().c_str(), 1);
  // Both commands get valid input except for the attachment's name, so that the name is the one
  // reason left to fail.
  const std::vector<std::vector<std::string>> commands = {
      {"save", (outbox / "saved.xml").string(), "--text-file", (io / "text.txt").string(), "--attach",
       latin1.string(), "--no-password"},
      {"send", "--text-file", (io / "text.txt").string(), "--attach", latin1.string(), "--program-password-file",
       (io / "mango").string(), "--to", "alice", "--out-dir", outbox.Path().string()},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    const auto r = RunCli(data.Path(), command);
    EXPECT_EQ(r.status, 1) << "a crash shows as -1: " << r.err;
    // Status 1 alone could come from some other failure. The name in the error text, with its bad
    // byte written as %E9, ties the refusal to this attachment.
    EXPECT_NE(r.err.find("caf%E9.txt"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(outbox.Path())) << "a message was written";
    // The child takes its temporary folder from TMPDIR, which points at work, so a work folder it
    // fails to remove stays visible here.
    EXPECT_TRUE(fs::is_empty(work.Path())) << "a work folder was left behind";
  }
  // A variable that was unset is removed again and not set to an empty string, which programs may
  // treat differently.
  if (before) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace lockleaf::store
