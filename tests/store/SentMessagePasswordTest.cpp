// The random message password of a type 0 message, as the friend's private
// key recovers it from AESPass: 110 letters and digits, new for every file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "TestSupport.h"
#include "crypto/Base64.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/PublicKeyFile.h"

namespace lockleaf::store {
namespace {

using testing::ScratchDir;

TEST(SentMessagePassword, IsA110CharacterRandomTextInsideAESPass) {
  const FriendRow alice = *ImportPublicKey(testing::DataDir() / "alice.PublicKey");
  const KeyStoreImage keys = LoadKeyStore(testing::DataDir() / "store_alice", "Juniper*Falls*31");
  pubkey::RsaPrivateKey key;
  pubkey::RsaPrivateKeyAssignHex(key, keys.keySize.value_or(0), keys.myModulus, keys.myPrivateKey);

  ScratchDir dir;
  // The system's random source is needed here: a generator with a fixed seed, made anew for both
  // files, would repeat the password.
  pubkey::OsRandom random;
  std::vector<std::string> passwords;
  for (const char* name : {"a.xml", "b.xml"}) {
    // No message password is given, only the recipient. Her public key must belong to the private
    // key loaded above, or the decryption below cannot work.
    SaveMessageFile(dir / name, kTypeSent, "hello", nullptr, MessageSecrets{{}, &alice}, random);
    const std::string aesPass = testing::ElementText(testing::ReadFile(dir / name), "AESPass");
    // AESPass holds Base64 text around the RSA ciphertext, so it is decoded first and then
    // decrypted with PKCS #1 padding.
    passwords.push_back(pubkey::RsaDecryptString(pubkey::RsaPaddingPkcs1, key, crypto::Base64DecodeLenient(aesPass)));
  }
  for (const auto& p : passwords) {
    EXPECT_EQ(p.size(), 110u);
    // The parameter is an unsigned char because std::isalnum is undefined for negative values
    // other than EOF.
    EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isalnum(c) != 0; })) << p;
  }
  EXPECT_NE(passwords[0], passwords[1]);
  pubkey::RsaPrivateKeyFinalise(key);
}

}  // namespace
}  // namespace lockleaf::store
