// Saving with the keys a password gives instead of the password: the same bytes, and a
// file that the password (and only it) opens.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "crypto/Crypt.h"
#include "crypto/PassPhraseKey.h"
#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/MessageKey.h"
#include "store/StoreError.h"
#include "store/WorkFolder.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The key a pass phrase gives keys the cipher as the pass phrase itself does, for
// phrases around the hash's block boundaries and beyond ASCII.
TEST(MessageKey, TheKeyEncryptsAsItsPassPhraseDoes) {
  for (const std::string& phrase : {std::string(), std::string("a"), std::string(55, 'x'), std::string(64, 'y'),
                                    std::string("Rm7vCb3kSn6yHq2dZo\xC3\xAB"), std::string(300, '\x01')}) {
    SCOPED_TRACE(phrase.size());
    const crypto::PassPhraseKey key = crypto::PassPhraseKey::Derive(phrase);
    const std::string plain = "The garden key is under the third stone.";
    EXPECT_EQ(crypto::TCrypt::EncryptText(key, plain), crypto::TCrypt::EncryptText(phrase, plain));
    EXPECT_EQ(crypto::TCrypt::DecryptText(key, crypto::TCrypt::EncryptText(phrase, plain)), plain);
  }
  EXPECT_FALSE(crypto::PassPhraseKey::Derive("a") == crypto::PassPhraseKey::Derive("b"));
}

TEST(MessageKey, ASaveWithTheKeysIsTheSaveWithThePassword) {
  ScratchDir dir;
  WriteFile(dir / "a.txt", std::string(100000, 'q') + "end");
  const WorkFolder work;
  const auto archive = ZipAttachments(std::vector<fs::path>{dir / "a.txt"}, work);
  ASSERT_TRUE(archive.has_value());
  pubkey::SeededRandom random(3);
  const std::string password = "Orchid-Meridian-4471";
  SaveMessageFile(dir / "by-password.xml", kTypePassword, "tea at five\r\n", &*archive,
                  MessageSecrets{password, nullptr}, random);
  const MessageKey keys = MessageKey::FromPassword(password);
  MessageSecrets byKey;
  byKey.messageKey = &keys;
  SaveMessageFile(dir / "by-key.xml", kTypePassword, "tea at five\r\n", &*archive, byKey, random);
  EXPECT_EQ(ReadFile(dir / "by-key.xml"), ReadFile(dir / "by-password.xml"));

  LoadOptions options;
  options.messagePassword = password;
  fs::create_directory(dir / "out");
  const LoadedMessage loaded = LoadMessageFile(dir / "by-key.xml", dir / "out", options);
  EXPECT_EQ(loaded.text, "tea at five\r\n");
  ASSERT_EQ(loaded.attachments.size(), 1u);
  EXPECT_EQ(ReadFile(loaded.attachments[0].path), std::string(100000, 'q') + "end");
  options.messagePassword = "Orchid-Meridian-4472";
  fs::create_directory(dir / "out2");
  EXPECT_THROW(LoadMessageFile(dir / "by-key.xml", dir / "out2", options), WrongPasswordError);
}

}  // namespace
}  // namespace lockleaf::store
