// Importing friends' key files: what each file does to the list, the friends
// already known (same key, or another key under a known nickname), and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "TestSupport.h"
#include "pubkey/Fingerprint.h"
#include "store/FriendImport.h"
#include "store/PublicKeyFile.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::WriteFile;

// Writes friends' key files into a scratch folder, runs them through ImportFriends and checks
// three results: the friends list it changes, the per-file report, and the questions put to the
// callback. The first test sends one batch through a single call, so a later file is judged
// against rows that earlier files added. The second test runs the same two files twice from a
// fresh list, once with the callback refusing and once accepting. The fixture supplies the folder
// and two good keys, alice and bob, from which the altered rows are made.
FriendRow Fixture(const char* name) {
  return *ImportPublicKey(testing::DataDir() / (std::string(name) + ".PublicKey"));
}

// bob's key with another (still odd) last digit: a different key of the same shape.
FriendRow OtherKeyOf(FriendRow row) {
  // An ending F becomes D, and another digit becomes F, so the result differs from the input at
  // the same length. It has to stay odd because an even modulus is refused as a bad key before
  // nicknames matter.
  row.modulus.back() = row.modulus.back() == 'F' ? 'D' : 'F';
  return row;
}

class FriendImport : public ::testing::Test {
 protected:
  // Goes through ExportPublicKey, so a row with bad values still ends up in a well-formed file and
  // the import gets as far as judging the values. Mind the argument order: the exponent comes
  // before the key length here, while FriendRow is initialised with the key length first, and both
  // are text.
  fs::path File(const std::string& name, const FriendRow& row) {
    const fs::path path = dir / name;
    ExportPublicKey(path, row.nickname, row.publicKey, row.keyLength, row.modulus);
    return path;
  }
  // Bypasses the exporter, for contents that are not a key file at all.
  fs::path Raw(const std::string& name, const std::string& bytes) {
    WriteFile(dir / name, bytes);
    return dir / name;
  }
  ScratchDir dir;
  const FriendRow alice = Fixture("alice");
  const FriendRow bob = Fixture("bob");
};

TEST_F(FriendImport, EachFileIsCheckedAndKnownKeysAreNotAddedTwice) {
  FriendRow aliceSpelledOtherwise = alice;  // the same values, other text
  aliceSpelledOtherwise.nickname = "alicia";
  // Must run before the first digit is cut off below: the output range is the copy's own text,
  // which has to be as long as alice's.
  std::transform(alice.modulus.begin(), alice.modulus.end(), aliceSpelledOtherwise.modulus.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  // Cutting the first digit keeps the number the same only as long as that digit is 0; the row
  // would otherwise be a new key and be added as alicia.
  aliceSpelledOtherwise.modulus = aliceSpelledOtherwise.modulus.substr(1);  // without its leading zero
  aliceSpelledOtherwise.publicKey = "101";
  // Only the key parts vary. The nickname is valid, so the refusal comes from the key, and the
  // report can still name eve.
  const auto withKey = [&](const char* keyLength, const std::string& modulus, const char* exponent) {
    return FriendRow{"eve", keyLength, exponent, modulus};
  };
  // Order matters, as the files are imported from top to bottom: a2 and a3 are known only because
  // a came first. Bob's good file stands last, after two skipped files with the same key, so its
  // kAdded also shows that those two left no row behind.
  const struct {
    const char* name;
    fs::path file;
    ImportOutcome outcome;
    // For a known key this is the nickname already in the list, not the one in the file: a3 says
    // alicia and is reported as alice.
    std::string nickname;
  } cases[] = {
      {"new friend", File("a.PublicKey", alice), ImportOutcome::kAdded, "alice"},
      {"the same file again", File("a2.PublicKey", alice), ImportOutcome::kAlreadyFriend, "alice"},
      {"the same key under another name and spelling", File("a3.PublicKey", aliceSpelledOtherwise),
       ImportOutcome::kAlreadyFriend, "alice"},
      {"not XML", Raw("x.PublicKey", "hello"), ImportOutcome::kNotPublicKeyFile, ""},
      {"no Friend element", Raw("y.PublicKey", "<Root><Other/></Root>"), ImportOutcome::kNotPublicKeyFile, ""},
      {"missing file", dir / "gone.PublicKey", ImportOutcome::kNotPublicKeyFile, ""},
      {"empty nickname", File("n.PublicKey", {"", bob.keyLength, bob.publicKey, bob.modulus}),
       ImportOutcome::kNoNickname, ""},
      {"key length no number", File("k1.PublicKey", withKey("abc", bob.modulus, "3")), ImportOutcome::kBadKey, "eve"},
      {"key length not a key size", File("k2.PublicKey", withKey("1000", bob.modulus, "3")), ImportOutcome::kBadKey,
       "eve"},
      {"key too small to carry a message password", File("k3.PublicKey", withKey("512", "ABCDEF01", "3")),
       ImportOutcome::kBadKey, "eve"},
      {"modulus not hexadecimal", File("k4.PublicKey", withKey("1024", "XYZ", "3")), ImportOutcome::kBadKey, "eve"},
      {"modulus wider than the key length", File("k5.PublicKey", withKey("1024", alice.modulus, "3")),
       ImportOutcome::kBadKey, "eve"},
      {"even modulus", File("k6.PublicKey", withKey("1024", "ABCDEF02", "3")), ImportOutcome::kBadKey, "eve"},
      {"zero exponent", File("k7.PublicKey", withKey("1024", "ABCDEF01", "0")), ImportOutcome::kBadKey, "eve"},
      // A good key file under another name is not read, and the report names it.
      {"extension in other letter case", File("b.publickey", bob), ImportOutcome::kNotPublicKeyName, ""},
      {"another extension", File("b.txt", bob), ImportOutcome::kNotPublicKeyName, ""},
      {"another new friend", File("b.PublicKey", bob), ImportOutcome::kAdded, "bob"},
  };
  std::vector<fs::path> files;
  for (const auto& c : cases) files.push_back(c.file);
  std::vector<FriendRow> friends;
  bool asked = false;
  // The callback would agree to a replacement and record that it was called. No case brings
  // another key under a known nickname, so it must stay unused.
  const ImportReport report = ImportFriends(friends, files, [&](auto&&...) { return asked = true; });
  ASSERT_EQ(report.files.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(report.files[i].file, cases[i].file);
    EXPECT_EQ(report.files[i].outcome, cases[i].outcome);
    EXPECT_EQ(report.files[i].nickname, cases[i].nickname);
  }
  EXPECT_FALSE(asked);
  EXPECT_EQ(friends, (std::vector<FriendRow>{alice, bob}));
  EXPECT_EQ(report.Added(), 2);

  const std::vector<std::string> lines = report.Lines();
  // Added files get no line of their own, only the count in the first line: 17 cases less 2 added,
  // plus 1, gives 16 lines. The first case is an added one and the summary takes its place, so
  // lines[i] belongs to cases[i] for i from 1 to 15.
  ASSERT_EQ(lines.size(), 1 + std::size(cases) - 2);
  EXPECT_EQ(lines[0], "2 friends added");
  EXPECT_EQ(lines[1], "a2.PublicKey: already a friend: alice");
  EXPECT_EQ(lines[2], "a3.PublicKey: already a friend: alice");
  EXPECT_EQ(lines[3], "x.PublicKey: not a public key file");
  EXPECT_EQ(lines[6], "n.PublicKey: no nickname");
  EXPECT_EQ(lines[7], "k1.PublicKey: bad key");
  EXPECT_EQ(lines[lines.size() - 2], "b.publickey: not a .PublicKey file name (skipped)");
  EXPECT_EQ(lines.back(), "b.txt: not a .PublicKey file name (skipped)");
}

TEST_F(FriendImport, AnotherKeyUnderAKnownNicknameIsReplacedOnlyWhenAnswered) {
  const FriendRow bobNew = OtherKeyOf(bob);
  const std::string oldFingerprint = pubkey::KeyFingerprint(bob.modulus, bob.publicKey);
  const std::string newFingerprint = pubkey::KeyFingerprint(bobNew.modulus, bobNew.publicKey);
  // With equal fingerprints, the checks below could not tell old from new.
  ASSERT_NE(oldFingerprint, newFingerprint);
  // The changed key comes first, so alice's file shows that a refusal does not end the batch.
  const std::vector<fs::path> files = {File("bob2.PublicKey", bobNew), File("a.PublicKey", alice)};
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "kept");
    // Carol stands behind bob so that a replacement done by removing and appending would show:
    // friends[0] would then be carol.
    std::vector<FriendRow> friends = {bob, {"carol", "1024", "3", "ABCDEF01"}};
    std::vector<std::string> questions;
    const ImportReport report =
        ImportFriends(friends, files, [&](const FriendRow& known, const FriendRow& incoming, std::string_view oldFp,
                                          std::string_view newFp) {
          questions.push_back(known.nickname + "|" + incoming.modulus + "|" + std::string(oldFp) + "|" +
                              std::string(newFp));
          return replace;
        });
    // Exactly one question, with the old fingerprint before the new one; alice's file asks
    // nothing.
    EXPECT_EQ(questions, (std::vector<std::string>{"bob|" + bobNew.modulus + "|" + oldFingerprint + "|" +
                                                   newFingerprint}));
    ASSERT_EQ(report.files.size(), 2u);
    EXPECT_EQ(report.files[0].outcome, replace ? ImportOutcome::kReplaced : ImportOutcome::kKeyChangeRefused);
    EXPECT_EQ(report.files[0].oldFingerprint, oldFingerprint);
    EXPECT_EQ(report.files[0].newFingerprint, newFingerprint);
    EXPECT_EQ(report.AnyRefusedKeyChange(), !replace);
    EXPECT_EQ(report.files[1].outcome, ImportOutcome::kAdded) << "the other files go on";
    // Replaced in place: the row keeps its position, the list gains only alice.
    ASSERT_EQ(friends.size(), 3u);
    EXPECT_EQ(friends[0], replace ? bobNew : bob);
    EXPECT_EQ(friends[2], alice);
    // The line with both fingerprints is at index 1 after a refusal and at index 2 after a
    // replacement.
    const std::string line = report.Lines()[replace ? 2 : 1];
    EXPECT_NE(line.find(oldFingerprint), std::string::npos) << line;
    EXPECT_NE(line.find(newFingerprint), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace lockleaf::store
