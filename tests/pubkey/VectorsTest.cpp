// Known-answer vectors of the reference data that belong to this layer: hex
// forms of numbers and PKCS #1 v1.5 decryption of reference ciphertexts.
#include <gtest/gtest.h>

#include <filesystem>

#include "LockleafConfig.h"
#include "TestSupport.h"
#include "crypto/Base64.h"
#include "pubkey/Rsa.h"
#include "support/Json.h"

namespace lockleaf::pubkey {
namespace {

using testsupport::Json;

const Json& Vectors() {
  static const Json vectors =
      testsupport::LoadJsonFile(std::filesystem::path(lockleaf::config::TestDataDir) / "primitives.json");
  return vectors;
}

TEST(ReferenceVectors, HexFormsOfNumbers) {
  const Json& table = Vectors()["bignat_hex"];
  ASSERT_FALSE(table.array.empty());
  for (const Json& row : table.array) {
    SCOPED_TRACE(row["value"].string);
    BIGNUM* raw = nullptr;
    ASSERT_NE(BN_dec2bn(&raw, row["value"].string.c_str()), 0);
    const testing::Bn value(raw);
    const BigNat a = testing::FromBn(value.get());
    EXPECT_EQ(BigNatToHex(a), row["hex"].string);
    BigNat back;
    BigNatFromHex(row["hex"].string, back);
    EXPECT_TRUE(testing::SameValue(back, value.get()));
  }
}

TEST(ReferenceVectors, Pkcs1Decryption) {
  const Json& table = Vectors()["rsa_pkcs1_decrypt"];
  ASSERT_FALSE(table.array.empty());
  for (const Json& row : table.array) {
    SCOPED_TRACE(row["message"].string);
    RsaPrivateKey key;
    RsaPrivateKeyAssignHex(key, std::stoi(row["keybits"].string), row["modulus"].string, row["private"].string);
    const std::string ciphertext = crypto::Base64DecodeLenient(row["ciphertext_base64"].string);
    EXPECT_EQ(RsaDecryptString(RsaPaddingPkcs1, key, ciphertext), row["message"].string);
    // And our own encryption under the public half comes back the same way.
    RsaPublicKey pub;
    RsaPublicKeyAssignHex(pub, std::stoi(row["keybits"].string), row["modulus"].string, row["public"].string);
    EXPECT_EQ(RsaDecryptString(RsaPaddingPkcs1, key, RsaEncryptString(RsaPaddingPkcs1, pub, row["message"].string)),
              row["message"].string);
  }
}

}  // namespace
}  // namespace lockleaf::pubkey
