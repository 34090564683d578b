// The key store, the program password and the initial store: round trips,
// the entries as stored, and every refusal that protects the store file.
#include <gtest/gtest.h>

#include "LockleafConfig.h"
#include "TestSupport.h"
#include "crypto/Crypt.h"
#include "store/IniText.h"
#include "store/KeyStore.h"
#include "store/StoreLock.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;

// Drives the encrypted key store through real files in scratch folders. A test installs an initial
// store, runs a save, load, change or password change on it, then compares the loaded image, the
// decrypted INI text or the list of files. Expected ciphertext is built here by putting a prefix
// from the configuration before the password, and a refusal is proved by equal folder snapshots
// before and after the call. Other tests cover the INI text by itself and the clearing of the
// program state.
constexpr std::string_view kDefault = config::DefaultProgramPassword;

// A data folder holding a new installation's store.
struct Installation {
  ScratchDir dir;
  // The store has to exist before a test saves: SaveKeyStore refuses a folder that holds none, so
  // an empty scratch folder would end in StoreError.
  Installation() { testing::WriteFile(dir / std::string(kKeyStoreFileName), MakeInitialKeyStore(kDefault)); }
  fs::path Path() const { return dir.Path(); }
  fs::path Store() const { return dir.Path() / kKeyStoreFileName; }
};

// Decrypts the whole file in memory, so a test can look at the INI text without a plain copy on
// disk. The values inside that text are still encrypted one by one, which is why callers compare
// them with EncryptText results.
std::string PlainImage(const fs::path& dataDir, std::string_view password) {
  return crypto::TCrypt::DecryptBytes(std::string(config::StorePassPrefix) + std::string(password),
                                      ReadFile(dataDir / kKeyStoreFileName));
}

KeyStoreImage SampleImage() {
  KeyStoreImage image;
  // Quotes, an equals sign, a semicolon and a line break would upset a plain INI line. They
  // survive because the stored value is Base64 of the encrypted text.
  image.username = "Zoë = \"x\"; y\r\nline two";
  image.keySize = 3072;
  image.myPublicKey = "00010001";
  image.myPrivateKey = "ABCDEF0123456789";
  image.myModulus = "FEDCBA9876543210";
  // Two rows share the nickname bob, so a store that looked friends up by name would lose one. The
  // key length "abc" must come back as text although it is no number. Rows count from 0, which
  // makes carol row 1.
  image.friends = {{"bob", "1024", "00000003", "4616"},
                   {"carol;=", "abc", "00010001", "5371"},
                   {"bob", "2048", "00000005", "AAAA"}};
  return image;
}

TEST(InitialStore, IsExactlyTheInstallationStoreOfTheFixtures) {
  const std::string ours = crypto::TCrypt::DecryptBytes(
      std::string(config::StorePassPrefix) + std::string(kDefault), MakeInitialKeyStore(kDefault));
  // The comparison is on the decrypted text, so the order of the entries and the line ends have to
  // match the fixture as well.
  EXPECT_EQ(ours, testing::ManifestEntry("store_initial/settingsrsa.bin")["ini_text"].Str());
}

TEST(ProgramPasswordDigest, IsUpperHexSha512OfPasswordAndSalt) {
  const std::string digest = ProgramPassword("mango");
  EXPECT_EQ(digest, crypto::TCrypt::Sha512Hex(std::string("mango") + std::string(config::ProgramPasswordSalt)));
  // SHA-512 gives 64 bytes, and two hex digits for each byte make 128.
  EXPECT_EQ(digest.size(), 128u);
  const std::string ini = testing::ManifestEntry("store_initial/settingsrsa.bin")["ini_text"].Str();
  // The key in front and the line end behind the digest make this match the complete entry rather
  // than a part of a longer value.
  EXPECT_NE(ini.find("ProgramPassword=" + digest + "\r\n"), std::string::npos);
}

TEST(KeyStore, SaveThenLoadGivesBackEveryValue) {
  Installation inst;
  const auto image = SampleImage();
  SaveKeyStore(inst.Path(), kDefault, image);
  const auto back = LoadKeyStore(inst.Path(), kDefault);
  EXPECT_EQ(back.username, image.username);
  EXPECT_EQ(back.keySize, image.keySize);
  EXPECT_EQ(back.myPublicKey, image.myPublicKey);
  EXPECT_EQ(back.myPrivateKey, image.myPrivateKey);
  EXPECT_EQ(back.myModulus, image.myModulus);
  EXPECT_EQ(back.friends, image.friends);
  // SampleImage sets no program password, so this holds only if the save took the entry over from
  // the store already on disk.
  EXPECT_TRUE(CheckProgramPassword(inst.Path(), kDefault)) << "the save must keep ProgramPassword";

  // Only Base64 values reach the INI lines, and the plain image never touches the disk.
  const IniText ini(PlainImage(inst.Path(), kDefault));
  // Row 1 is carol, with the key length "abc". The expected value is encrypted anew, which works
  // because equal password and text give equal output. Friends and Keysize use different prefixes,
  // so their ciphertexts cannot be swapped.
  EXPECT_EQ(ini.Get("Friends", "FriendKeylength1", ""),
            crypto::TCrypt::EncryptText(std::string(config::FriendsPassPrefix) + std::string(kDefault), "abc"));
  EXPECT_EQ(ini.Get("Settings", "Keysize", ""),
            crypto::TCrypt::EncryptText(std::string(config::KeysizePassPrefix) + std::string(kDefault), "3072"));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : testing::Snapshot(inst.Path())) names.push_back(fs::path(name).filename().string());
  // Beside the store only its lock file, which holds nothing.
  EXPECT_EQ(names, (std::vector<std::string>{"settingsrsa.bin", "settingsrsa.bin.lock"}))
      << "no plain image or temporary file";
  EXPECT_EQ(testing::ReadFile(inst.Path() / std::string(kKeyStoreLockFileName)), "");
}

// A change starts from the store as it is on disk, not from an image read before.
TEST(KeyStoreChange, AppliesOnlyItsOwnChangeToTheStoreOnDisk) {
  Installation inst;
  SaveKeyStore(inst.Path(), kDefault, SampleImage());
  // This image is out of date after the next line and serves only as the measure for what the two
  // changes must keep.
  const KeyStoreImage readEarlier = LoadKeyStore(inst.Path(), kDefault);
  ChangeKeyStore(inst.Path(), kDefault, [](KeyStoreImage& image) { image.friends.push_back({"zoe", "1024", "3", "AB"}); });
  // The second change touches the name alone. Had it started from the earlier image, zoe would be
  // gone and the list would hold 3 rows instead of 4. The returned image is the one that was
  // written.
  const KeyStoreImage written =
      ChangeKeyStore(inst.Path(), kDefault, [](KeyStoreImage& image) { image.username = "renamed"; });
  const KeyStoreImage back = LoadKeyStore(inst.Path(), kDefault);
  EXPECT_EQ(back.username, "renamed");
  ASSERT_EQ(back.friends.size(), readEarlier.friends.size() + 1);
  EXPECT_EQ(back.friends.back().nickname, "zoe");
  EXPECT_EQ(back.myPrivateKey, readEarlier.myPrivateKey);
  EXPECT_EQ(written.friends, back.friends);
}

TEST(KeyStoreChange, WritesNothingWhenTheChangeThrowsOrThePasswordIsWrong) {
  Installation inst;
  SaveKeyStore(inst.Path(), kDefault, SampleImage());
  const auto before = testing::Snapshot(inst.Path());
  EXPECT_THROW(ChangeKeyStore(inst.Path(), kDefault,
                              [](KeyStoreImage& image) {
                                // The image is altered before the throw, so an implementation that
                                // wrote it regardless would show up in the snapshot.
                                image.username = "half done";
                                throw std::runtime_error("refused");
                              }),
               std::runtime_error);
  bool called = false;
  // The password is checked before the callback runs, so a caller's change never sees an image
  // that was not properly decrypted.
  EXPECT_THROW(ChangeKeyStore(inst.Path(), "wrong", [&](KeyStoreImage&) { called = true; }), StoreError);
  EXPECT_FALSE(called);
  EXPECT_EQ(testing::Snapshot(inst.Path()), before);
}

TEST(KeyStore, EmptyAndShrunkFriendListsLoadBackAsSaved) {
  Installation inst;
  auto image = SampleImage();
  SaveKeyStore(inst.Path(), kDefault, image);
  // Going from three rows to one leaves rows 1 and 2 without a counterpart in the new list.
  image.friends.resize(1);
  SaveKeyStore(inst.Path(), kDefault, image);
  EXPECT_EQ(LoadKeyStore(inst.Path(), kDefault).friends, image.friends);
  // The former last rows stay in the file but lie past FriendsNumber.
  const IniText ini(PlainImage(inst.Path(), kDefault));
  // Row 2 is the third friend of the first save. A save overwrites the rows it has and does not
  // remove the others, so a load must stop at FriendsNumber and not at the first missing key.
  EXPECT_TRUE(ini.Has("Friends", "FriendNickname2"));

  image.friends.clear();
  SaveKeyStore(inst.Path(), kDefault, image);
  EXPECT_TRUE(LoadKeyStore(inst.Path(), kDefault).friends.empty());
  // The entry holds the index of the last row and not a count, so an empty list is stored as -1.
  EXPECT_EQ(IniText(PlainImage(inst.Path(), kDefault)).Get("Friends", "FriendsNumber", ""),
            crypto::TCrypt::EncryptText(std::string(config::FriendsPassPrefix) + std::string(kDefault), "-1"));
}

TEST(KeyStore, KeySizeThatIsNoNumberLoadsAsNothingAndSavesAsZero) {
  Installation inst;
  // Both entries are changed inside the decrypted text, which is then encrypted again under the
  // same prefix and password. The outer layer therefore opens normally and only the two numbers
  // are unusable.
  IniText ini(PlainImage(inst.Path(), kDefault));
  ini.Set("Settings", "Keysize", "");
  ini.Set("Friends", "FriendsNumber", "");
  testing::WriteFile(inst.Store(), crypto::TCrypt::EncryptBytes(
                                      std::string(config::StorePassPrefix) + std::string(kDefault), ini.Text()));
  auto image = LoadKeyStore(inst.Path(), kDefault);
  // An unusable number does not fail the load: the key size has no value, which stays distinct
  // from 0, and the friend list is empty.
  EXPECT_FALSE(image.keySize.has_value());
  EXPECT_TRUE(image.friends.empty());
}

TEST(KeyStore, LoadOfAMissingStoreIsAFileIoError) {
  ScratchDir empty;
  EXPECT_THROW(LoadKeyStore(empty.Path(), kDefault), StoreError);
  // The check throws here too, so a result of false is left for a store that exists but does not
  // match the password.
  EXPECT_THROW(CheckProgramPassword(empty.Path(), kDefault), StoreError);
}

// Each refused save or change leaves the folder exactly as it was.
TEST(KeyStore, RefusedWritesLeaveTheStoreUntouched) {
  struct Case {
    const char* what;
    // The folder is a parameter because each case runs on an installation of its own, made inside
    // the loop.
    std::function<void(const fs::path&)> act;
  };
  const std::vector<Case> cases = {
      {"save under a wrong password", [](const fs::path& d) { SaveKeyStore(d, "wrong", SampleImage()); }},
      {"change from a wrong old password", [](const fs::path& d) { ChangeProgramPassword(d, "wrong", "new"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installation inst;
    SaveKeyStore(inst.Path(), kDefault, SampleImage());
    // Taken after the save, so the lock file of that save is already part of the comparison.
    const auto before = testing::Snapshot(inst.Path());
    EXPECT_THROW(c.act(inst.Path()), StoreError);
    EXPECT_EQ(testing::Snapshot(inst.Path()), before);
  }
  // Without a readable store a save must not create one that nobody can open.
  ScratchDir empty;
  EXPECT_THROW(SaveKeyStore(empty.Path(), kDefault, SampleImage()), StoreError);
  EXPECT_THROW(ChangeProgramPassword(empty.Path(), kDefault, "new"), StoreError);
  // The lock file counts as well: a refused write may not leave even that in an empty folder.
  EXPECT_TRUE(fs::is_empty(empty.Path()));
}

TEST(KeyStore, LeftoverPlainImageIsDeletedWhetherTheCheckSucceedsOrNot) {
  for (const char* password : {"mango", "wrong"}) {
    SCOPED_TRACE(password);
    Installation inst;
    testing::WriteFile(inst.Path() / std::string(kKeyStorePlainFileName), "[Settings]\r\nUsername=x\r\n");
    // The result is ignored on purpose. Only the side effect counts, and it must not depend on
    // whether the password matches.
    CheckProgramPassword(inst.Path(), password);
    EXPECT_FALSE(fs::exists(inst.Path() / kKeyStorePlainFileName));
  }
}

TEST(IniTextTest, DamagedImagesWriteTextThatReadsBackTheSame) {
  // The first pass may tidy up a damaged text, but its output must be a fixed point, or each save
  // would alter the image further. In the last case the literal is split because the hex escape
  // would otherwise take in the letter A.
  const std::pair<const char*, const char*> cases[] = {
      {"keys before any section", "X=0\r\n[Settings]\r\nA=1\r\nX=2\r\n"},
      {"section name across a line break", "X=0\r\n[Settings]\r\nA=1\r\n[F\nriends]\r\nB=2\r\n"},
      {"value after a broken header", "[Settings\r\nA=1\r\n[Friends]\r\nB==2\r\n"},
      {"empty header, then a section without keys", "[]\n[s]"},
      {"key behind a byte order mark on a later line", "x\n\xEF\xBB\xBF" "A=1\r\n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    const std::string once = IniText(text).Text();
    EXPECT_EQ(IniText(once).Text(), once);
  }
  // Keys that stand before the first section stay at the top, and a blank line is put before the
  // section header.
  EXPECT_EQ(IniText("X=0\r\n[S]\r\nA=1\r\n").Text(), "X=0\r\n\r\n[S]\r\nA=1\r\n");
}

TEST(ProgramPasswordChange, RekeysEveryEntry) {
  Installation inst;
  const auto image = SampleImage();
  SaveKeyStore(inst.Path(), kDefault, image);
  ChangeProgramPassword(inst.Path(), kDefault, "Saffron#2024");
  EXPECT_TRUE(CheckProgramPassword(inst.Path(), "Saffron#2024"));
  EXPECT_FALSE(CheckProgramPassword(inst.Path(), kDefault));
  // Entries are encrypted separately under the password, so a single entry left under the old one
  // would show as a wrong value here.
  const auto back = LoadKeyStore(inst.Path(), "Saffron#2024");
  EXPECT_EQ(back.username, image.username);
  EXPECT_EQ(back.keySize, image.keySize);
  EXPECT_EQ(back.myPrivateKey, image.myPrivateKey);
  EXPECT_EQ(back.friends, image.friends);

  // An empty new password is refused and the store stays under the old one.
  const auto before = testing::Snapshot(inst.Path());
  EXPECT_THROW(ChangeProgramPassword(inst.Path(), "Saffron#2024", ""), StoreError);
  EXPECT_EQ(testing::Snapshot(inst.Path()), before);
  // The check answers false for an empty password and does not throw.
  EXPECT_FALSE(CheckProgramPassword(inst.Path(), ""));
}

TEST(ProgramPasswordChange, ReadsTheFixtureStoreChangedElsewhere) {
  ScratchDir dir;
  fs::copy_file(testing::DataDir() / "store_changed" / "settingsrsa.bin", dir / "settingsrsa.bin");
  // The fixture was written under the first password, so this covers reading a foreign store as
  // well as moving it to a new password.
  ChangeProgramPassword(dir.Path(), "Saffron#2024", "mango");
  const auto back = LoadKeyStore(dir.Path(), "mango");
  EXPECT_EQ(back.username, "Erin O'Neil");
  ASSERT_EQ(back.friends.size(), 1u);
  EXPECT_EQ(back.friends[0].nickname, "alice");
}

TEST(ForgetSecretsTest, EmptiesPasswordAndKeyTextsOnly) {
  ProgramState state;
  state.CurrentProgramPassword = "secret";
  state.KeySize = 2048;
  state.MyPublicKey = "01";
  state.MyPrivateKey = "02";
  state.MyModulus = "03";
  state.IsRSAKeysGenerated = true;
  state.RecipientKey = {"bob", "1024", "03", "AB"};
  ForgetSecrets(state);
  EXPECT_EQ(state.CurrentProgramPassword, "");
  EXPECT_EQ(state.KeySize, 0);
  // The three texts are joined so that one comparison catches a remainder in any of them. The
  // private key is read through View, unlike the two plain strings.
  EXPECT_EQ(state.MyPublicKey + std::string(state.MyPrivateKey.View()) + state.MyModulus, "");
  EXPECT_TRUE(state.IsRSAKeysGenerated);
  EXPECT_EQ(state.RecipientKey.nickname, "bob");
  // A new state starts with the default password and key size, whereas a cleared one has an empty
  // password and 0.
  ProgramState fresh;
  EXPECT_EQ(fresh.CurrentProgramPassword, kDefault);
  EXPECT_EQ(fresh.KeySize, 3072);
}

}  // namespace
}  // namespace lockleaf::store
