// The key session on its own, without widgets: unlocking, locking (and what a
// lock leaves in memory), and each change applied to the store as it is on disk.
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "LockleafConfig.h"
#include "pubkey/Random.h"
#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"
#include "MemoryScan.h"

namespace lockleaf::ui {
namespace {

namespace fs = std::filesystem;
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A fresh folder, removed with its content at the end of the test.
struct ScratchDir {
  QTemporaryDir folder;
  fs::path Path() const { return fs::path(folder.path().toStdString()); }
  fs::path operator/(const std::string& name) const { return Path() / name; }
};

const char* const kAlicePassword = "Juniper*Falls*31";

fs::path Data(const std::string& relative) { return fs::path(config::TestDataDir) / relative; }

// A session over a copy of one of the fixture stores.
class KeySessionTest : public ::testing::Test {
 protected:
  explicit KeySessionTest(const char* store = "store_alice") {
    fs::copy_file(Data(std::string(store) + "/settingsrsa.bin"), dir / "settingsrsa.bin");
  }
  std::string StoreBytes() const { return ReadFile(dir / "settingsrsa.bin"); }
  store::KeyStoreImage OnDisk(std::string_view password = kAlicePassword) const {
    return store::LoadKeyStore(dir.Path(), password);
  }

  ScratchDir dir;
  LockEpoch epoch;
  pubkey::SeededRandom random{7};
  KeySession session{dir.Path(), epoch, random};
};

TEST_F(KeySessionTest, UnlocksOnlyWithThePasswordOfTheStore) {
  QSignalSpy unlocked(&session, &KeySession::unlocked);
  for (const char* wrong : {"mango", "juniper*falls*31", ""}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(session.Unlock(crypto::SecureString(wrong)));
    EXPECT_FALSE(session.IsUnlocked());
    EXPECT_EQ(session.Image().username, "");
    EXPECT_FALSE(session.HasKeyPair());
  }
  EXPECT_EQ(unlocked.count(), 0);
  ASSERT_TRUE(session.Unlock(crypto::SecureString(kAlicePassword)));
  EXPECT_EQ(unlocked.count(), 1);
  EXPECT_EQ(session.Image().username, "alice");
  EXPECT_EQ(session.Image().keySize, 2048);
  EXPECT_EQ(session.Image().friends.size(), 2u);
  EXPECT_TRUE(session.HasKeyPair());
  EXPECT_FALSE(session.IsDefaultPassword());
  EXPECT_EQ(session.OwnKey().keySize, 2048);
  EXPECT_EQ(session.OwnKey().privateExponent, session.Image().myPrivateKey.View());
}

// A password typed composed opens a store keyed under its decomposed form, and the
// reverse; the form that opened it is the one later changes write under.
TEST_F(KeySessionTest, UnlocksWithThePasswordInEitherNormalForm) {
  const std::string composed = "Zo\xC3\xAB-Harbor-9";    // e with diaeresis, one code point
  const std::string decomposed = "Zoe\xCC\x88-Harbor-9";  // e, then the combining diaeresis
  std::string current = kAlicePassword;
  for (const auto& [stored, typed] : {std::pair{decomposed, composed}, std::pair{composed, decomposed}}) {
    SCOPED_TRACE(typed);
    store::ChangeProgramPassword(dir.Path(), current, stored);
    current = stored;
    session.Lock();
    EXPECT_FALSE(session.Unlock(crypto::SecureString("Zoe-Harbor-9")));
    ASSERT_TRUE(session.Unlock(crypto::SecureString(typed)));
    session.SetUserName("robin " + typed);
    EXPECT_EQ(OnDisk(stored).username, "robin " + typed);
  }
}

// A program password that only this test ever held, built from pieces so that no
// literal of it sits in the program, and the store re-keyed to it: no other test of
// the same process can have left a copy of it behind.
crypto::SecureString RekeyToFreshPassword(const fs::path& dir) {
  crypto::SecureString fresh("Birch");
  fresh.append("-Lantern#");
  fresh.append("5150");
  store::ChangeProgramPassword(dir, kAlicePassword, fresh);
  return fresh;
}

TEST_F(KeySessionTest, LockWipesPasswordImageAndPrivateKeyAndSaysSo) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  QSignalSpy locked(&session, &KeySession::locked);
  crypto::SecureString typed = RekeyToFreshPassword(dir.Path());
  const std::vector<unsigned char> password = Xored(typed.View());
  ASSERT_TRUE(session.Unlock(std::move(typed)));
  const std::vector<unsigned char> needle = Xored(session.Image().myPrivateKey.View().substr(0, 48));
  ASSERT_EQ(needle.size(), 48u);
  ASSERT_TRUE(InWritableMemory(needle)) << "the search must see the key while unlocked";
  ASSERT_TRUE(InWritableMemory(password)) << "the search must see the password while unlocked";

  epoch.Lock();  // the program's lock reaches the session
  EXPECT_EQ(locked.count(), 1);
  EXPECT_FALSE(session.IsUnlocked());
  EXPECT_EQ(session.Image().username, "");
  EXPECT_TRUE(session.Image().friends.empty());
  EXPECT_TRUE(session.Image().myPrivateKey.empty());
  EXPECT_TRUE(session.OwnKey().privateExponent.empty());
  EXPECT_FALSE(session.HasKeyPair());
  EXPECT_FALSE(InWritableMemory(needle)) << "a plain copy of the private key outlived the lock";
  EXPECT_FALSE(InWritableMemory(password)) << "a plain copy of the program password outlived the lock";

  // Locked, no change reaches the store.
  const std::string before = StoreBytes();
  EXPECT_THROW(session.SetUserName("x"), std::logic_error);
  EXPECT_TRUE(StoreBytes() == before);
}

// A pair made in this run and a password changed in this run leave no plain copy
// behind a lock either: not the new private key's text, not the old or new password.
TEST_F(KeySessionTest, NoPlainCopyOfANewPairOrAChangedPasswordOutlivesALock) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  crypto::SecureString old = RekeyToFreshPassword(dir.Path());
  const std::vector<unsigned char> oldNeedle = Xored(old.View());
  ASSERT_TRUE(session.Unlock(old));
  session.GenerateKeyPair(1024);
  const std::vector<unsigned char> key = Xored(session.Image().myPrivateKey.View().substr(0, 48));
  ASSERT_EQ(key.size(), 48u);
  crypto::SecureString fresh("Quill");
  fresh.append("-Orbit#");
  fresh.append("77");
  const std::vector<unsigned char> freshNeedle = Xored(fresh.View());
  ASSERT_EQ(session.ChangePassword(old, std::move(fresh)), KeySession::PasswordChange::kChanged);
  old.clear();
  ASSERT_TRUE(InWritableMemory(key));
  ASSERT_TRUE(InWritableMemory(freshNeedle));
  session.Lock();
  EXPECT_FALSE(InWritableMemory(key)) << "a plain copy of the generated private key outlived the lock";
  EXPECT_FALSE(InWritableMemory(freshNeedle)) << "a plain copy of the new program password outlived the lock";
  EXPECT_FALSE(InWritableMemory(oldNeedle)) << "a plain copy of the old program password outlived the lock";
}

// Each change runs on the store as it is on disk: what changed behind the
// session's back (here by another program's store call) survives it.
TEST_F(KeySessionTest, EachChangeKeepsWhatChangedOnDiskMeanwhile) {
  ASSERT_TRUE(session.Unlock(crypto::SecureString(kAlicePassword)));
  const store::FriendRow dave{"dave", "1024", "3", "ABCDEF01"};
  struct Case {
    const char* what;
    std::function<void()> change;
    std::function<bool(const store::KeyStoreImage&)> applied;
  };
  const std::string bob = Data("bob.PublicKey").string();
  const std::vector<Case> cases = {
      {"user name", [&] { session.SetUserName("alice in wonderland"); },
       [](const store::KeyStoreImage& i) { return i.username == "alice in wonderland"; }},
      {"remove a friend", [&] { session.RemoveFriends(std::vector{session.Image().friends.front()}); },
       [](const store::KeyStoreImage& i) {
         return std::none_of(i.friends.begin(), i.friends.end(), [](auto& r) { return r.nickname == "bob"; });
       }},
      {"generate a key pair", [&] { session.GenerateKeyPair(1024); },
       [](const store::KeyStoreImage& i) { return i.keySize == 1024 && store::HasKeyPair(i); }},
  };
  ASSERT_EQ(session.Image().friends.front().nickname, "bob");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string nickname = std::string("behind ") + c.what;
    store::ChangeKeyStore(dir.Path(), kAlicePassword, [&](store::KeyStoreImage& image) {
      image.friends.push_back({nickname, dave.keyLength, dave.publicKey, dave.modulus});
    });
    QSignalSpy changed(&session, &KeySession::changed);
    c.change();
    const store::KeyStoreImage disk = OnDisk();
    EXPECT_TRUE(c.applied(disk));
    EXPECT_TRUE(std::any_of(disk.friends.begin(), disk.friends.end(),
                            [&](const auto& r) { return r.nickname == nickname; }))
        << "the change made behind the session's back was lost";
    // The session shows the store as written.
    EXPECT_EQ(session.Image().friends, disk.friends);
    EXPECT_EQ(session.Image().username, disk.username);
    EXPECT_GE(changed.count(), 1);
  }
  EXPECT_NE(session.Image().myModulus, "") << "the generated pair is shown";
  EXPECT_EQ(session.OwnKey().keySize, 1024);
}

TEST_F(KeySessionTest, PasswordChangeRefusesEmptyAndWrongAndReKeysTheStore) {
  ASSERT_TRUE(session.Unlock(crypto::SecureString(kAlicePassword)));
  const std::string before = StoreBytes();
  EXPECT_EQ(session.ChangePassword(crypto::SecureString(kAlicePassword), crypto::SecureString("")),
            KeySession::PasswordChange::kEmptyNew);
  EXPECT_EQ(session.ChangePassword(crypto::SecureString("mango"), crypto::SecureString("Fresh#1")),
            KeySession::PasswordChange::kWrongCurrent);
  EXPECT_TRUE(StoreBytes() == before) << "a refused change wrote the store";

  // A friend added elsewhere before the change is re-keyed with the rest.
  store::ChangeKeyStore(dir.Path(), kAlicePassword,
                        [](store::KeyStoreImage& image) { image.friends.push_back({"erin", "1024", "3", "AB"}); });
  EXPECT_EQ(session.ChangePassword(crypto::SecureString(kAlicePassword), crypto::SecureString("Fresh#1")),
            KeySession::PasswordChange::kChanged);
  EXPECT_TRUE(store::CheckProgramPassword(dir.Path(), "Fresh#1"));
  EXPECT_FALSE(store::CheckProgramPassword(dir.Path(), kAlicePassword));
  EXPECT_TRUE(session.IsUnlocked());
  EXPECT_EQ(session.Image().friends.back().nickname, "erin");
  // The session goes on under the new password.
  session.SetUserName("renamed");
  EXPECT_EQ(OnDisk("Fresh#1").username, "renamed");
}

TEST_F(KeySessionTest, AStoreReKeyedElsewhereLocksTheSessionOnReload) {
  ASSERT_TRUE(session.Unlock(crypto::SecureString(kAlicePassword)));
  store::ChangeProgramPassword(dir.Path(), kAlicePassword, "Elsewhere#9");
  QSignalSpy locked(&session, &KeySession::locked);
  session.Reload();
  EXPECT_FALSE(session.IsUnlocked());
  EXPECT_EQ(locked.count(), 1);
}

// A key change under a known nickname: the question is answered before the store
// is touched; a lock while it is open writes nothing at all.
TEST_F(KeySessionTest, ImportAsksFirstAndALockDuringTheQuestionWritesNothing) {
  ASSERT_TRUE(session.Unlock(crypto::SecureString(kAlicePassword)));
  // bob's nickname with another key (alice's, under the name bob).
  const store::PublicKeyFileContent alice = store::ReadPublicKeyFile(Data("alice.PublicKey"));
  const fs::path otherBob = dir / "bob2.PublicKey";
  store::ExportPublicKey(otherBob, "bob", alice.row.publicKey, alice.row.keyLength, alice.row.modulus);
  const std::vector<fs::path> files = {otherBob};

  const std::string before = StoreBytes();
  int asked = 0;
  const auto cancelled = session.ImportFriends(files, [&](auto&&...) {
    ++asked;
    epoch.Lock();
    return true;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(cancelled.has_value());
  EXPECT_TRUE(StoreBytes() == before) << "written after a lock during the question";

  ASSERT_TRUE(session.Unlock(crypto::SecureString(kAlicePassword)));
  // Meanwhile another program adds a friend; the answered replacement and that friend both stay.
  store::ChangeKeyStore(dir.Path(), kAlicePassword,
                        [](store::KeyStoreImage& image) { image.friends.push_back({"fay", "1024", "3", "AB"}); });
  const auto report = session.ImportFriends(files, [](auto&&...) { return true; });
  ASSERT_TRUE(report.has_value());
  ASSERT_EQ(report->files.size(), 1u);
  EXPECT_EQ(report->files[0].outcome, store::ImportOutcome::kReplaced);
  const store::KeyStoreImage disk = OnDisk();
  ASSERT_EQ(disk.friends.front().nickname, "bob");
  EXPECT_EQ(disk.friends.front().modulus, alice.row.modulus);
  EXPECT_EQ(disk.friends.back().nickname, "fay");
}

}  // namespace
}  // namespace lockleaf::ui
