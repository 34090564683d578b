// The key store on disk: a damaged file is told apart from a wrong password, and
// every write leaves it owner-only whatever the umask and the old file's mode.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

#include "LockleafConfig.h"
#include "TestSupport.h"
#include "crypto/Crypt.h"
#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"
#include "store/StoreFile.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

constexpr std::string_view kDefault = config::DefaultProgramPassword;

// Builds the key text as the store does, prefix first and then the password, so that the tests can
// make files which decrypt properly but hold altered content.
std::string Encrypt(std::string_view plain, std::string_view password) {
  return crypto::TCrypt::EncryptBytes(std::string(config::StorePassPrefix) + std::string(password), plain);
}

std::string Decrypt(std::string_view cipher, std::string_view password) {
  return crypto::TCrypt::DecryptBytes(std::string(config::StorePassPrefix) + std::string(password), cipher);
}

// What each command reports for a store file: "open", "wrong" or the error text.
std::string Verdict(const fs::path& dir, std::string_view password) {
  // Folds three outcomes into one string: the password fits, it does not, or the store reports an
  // error, whose text is then compared with kKeyStoreDamaged.
  try {
    return CheckProgramPassword(dir, password) ? "open" : "wrong";
  } catch (const StoreError& e) {
    return e.what();
  }
}

TEST(DamagedKeyStore, IsReportedAsDamagedAndAWrongPasswordStaysWrong) {
  const std::string good = MakeInitialKeyStore(kDefault);
  const std::string plain = Decrypt(good, kDefault);
  std::string flipped = good;
  // Flips a single bit of the encrypted bytes and leaves the length as it was, so the size cannot
  // give the damage away.
  flipped[good.size() / 2] ^= 0x40;
  std::string otherDigest = plain;
  // "ProgramPassword=" has 16 characters, so an offset of 20 hits the fifth character of its
  // value. The changed text is encrypted again under the right password, which leaves the digest
  // as the only thing that disagrees.
  otherDigest[otherDigest.find("ProgramPassword=") + 20] ^= 1;
  const std::string damaged(kKeyStoreDamaged);
  const struct {
    const char* name;
    std::string file;
    std::string right;  // verdict under the default password
    std::string wrong;  // verdict under another password
  } cases[] = {
      {"intact store", good, "open", "wrong"},
      {"a byte damaged in the middle", flipped, damaged, "wrong"},
      {"cut in the middle of a block", good.substr(0, good.size() - 7), damaged, "wrong"},
      {"cut at a block boundary", good.substr(0, good.size() - 16), damaged, "wrong"},
      {"empty", "", damaged, damaged},
      {"too short to hold a password digest", good.substr(0, 100), damaged, damaged},
      {"another ProgramPassword digest", Encrypt(otherDigest, kDefault), damaged, "wrong"},
      {"noise", std::string(400, '\x5A'), "wrong", "wrong"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteFile(dir / std::string(kKeyStoreFileName), c.file);
    EXPECT_EQ(Verdict(dir.Path(), kDefault), c.right);
    EXPECT_EQ(Verdict(dir.Path(), "not the password"), c.wrong);
  }
}

TEST(DamagedKeyStore, EveryOperationRefusesItAndWritesNothing) {
  ScratchDir dir;
  const fs::path file = dir / std::string(kKeyStoreFileName);
  const std::string good = MakeInitialKeyStore(kDefault);
  const std::string cut = good.substr(0, good.size() - 16);
  WriteFile(file, cut);
  // All of these use the right password, so damage is the only reason left to refuse. They share
  // one folder, which works because the file must be unchanged after each of them.
  const std::pair<const char*, std::function<void()>> operations[] = {
      {"load", [&] { LoadKeyStore(dir.Path(), kDefault); }},
      {"open", [&] { OpenKeyStore(dir.Path(), kDefault); }},
      {"save", [&] { SaveKeyStore(dir.Path(), kDefault, KeyStoreImage{}); }},
      {"save key pair", [&] { SaveKeyPair(dir.Path(), kDefault, 1024, "3", "5", "7"); }},
      {"change password", [&] { ChangeProgramPassword(dir.Path(), kDefault, "new"); }},
  };
  for (const auto& [name, operation] : operations) {
    SCOPED_TRACE(name);
    try {
      operation();
      // Reached only if the operation returned normally. An exception other than StoreError is not
      // caught here and fails the test as well.
      ADD_FAILURE() << "no error";
    } catch (const StoreError& e) {
      EXPECT_EQ(std::string_view(e.what()), kKeyStoreDamaged);
    }
    EXPECT_EQ(ReadFile(file), cut);
  }
}

TEST(DamagedKeyStore, FixtureStoresAreWellFormed) {
  // Written by another implementation of the format: neither its password nor a wrong one finds damage.
  for (const char* folder : {"store_initial", "store_alice", "store_changed"}) {
    const std::string entry = std::string(folder) + "/settingsrsa.bin";
    const std::string password = testing::ManifestEntry(entry)["program_password"].Str();
    const std::string file = ReadFile(testing::DataDir() / entry);
    // The check takes the size of the encrypted file beside the decrypted text. The second call
    // decrypts with a wrong password, and the meaningless text that results must not be taken for
    // damage.
    EXPECT_FALSE(StoreImageIsDamaged(file.size(), Decrypt(file, password), password)) << folder;
    EXPECT_FALSE(StoreImageIsDamaged(file.size(), Decrypt(file, "wrong"), "wrong")) << folder;
  }
}

using testsupport::ModeOf;

TEST(KeyStorePermissions, EveryWriteLeavesTheStoreOwnerOnly) {
  // With a umask of 0 nothing is masked out, so owner-only access has to come from the store's own
  // code. The umask belongs to the whole process, so the guard below puts it back even when a
  // failed ASSERT leaves the test early.
  const mode_t oldMask = ::umask(0);
  struct RestoreMask {
    mode_t mask;
    ~RestoreMask() { ::umask(mask); }
  } restore{oldMask};
  const std::pair<const char*, std::function<void(const fs::path&)>> writers[] = {
      {"save", [](const fs::path& d) { SaveKeyStore(d, kDefault, KeyStoreImage{}); }},
      {"save key pair", [](const fs::path& d) { SaveKeyPair(d, kDefault, 1024, "3", "5", "7"); }},
      {"change password", [](const fs::path& d) { ChangeProgramPassword(d, kDefault, "new"); }},
  };
  for (const auto& [name, write] : writers) {
    for (const mode_t before : {mode_t{0644}, mode_t{0666}, mode_t{0600}}) {
      // std::to_string prints the mode in decimal, so 0644 appears in a failure message as 420.
      SCOPED_TRACE(std::string(name) + " over mode " + std::to_string(before));
      ScratchDir dir;
      const fs::path file = dir / std::string(kKeyStoreFileName);
      WriteFile(file, MakeInitialKeyStore(kDefault));
      // chmod sets the starting mode exactly, whatever mode WriteFile created the file with.
      ASSERT_EQ(::chmod(file.c_str(), before), 0);
      write(dir.Path());
      EXPECT_EQ(ModeOf(file), mode_t{0600});
    }
  }
}

}  // namespace
}  // namespace lockleaf::store
