// Known-answer vectors of the reference data that belong to this layer: hex
// forms of numbers and PKCS #1 v1.5 decryption of reference ciphertexts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LockleafConfig.h"
#include "TestSupport.h"
#include "crypto/Base64.h"
#include "pubkey/Rsa.h"

namespace lockleaf::pubkey {
namespace {

using testing::Json;

const Json& Vectors() {
  static const Json vectors = [] {
    std::ifstream in(std::filesystem::path(lockleaf::config::TestDataDir) / "primitives.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return Json::Parse(text.str());
  }();
  return vectors;
}

TEST(ReferenceVectors, HexFormsOfNumbers) {
  const Json& table = Vectors()["bignat_hex"];
  ASSERT_FALSE(table.items.empty());
  for (const Json& row : table.items) {
    SCOPED_TRACE(row["value"].text);
    BIGNUM* raw = nullptr;
    ASSERT_NE(BN_dec2bn(&raw, row["value"].text.c_str()), 0);
    const testing::Bn value(raw);
    const BigNat a = testing::FromBn(value.get());
    EXPECT_EQ(BigNatToHex(a), row["hex"].text);
    BigNat back;
    BigNatFromHex(row["hex"].text, back);
    EXPECT_TRUE(testing::SameValue(back, value.get()));
  }
}

TEST(ReferenceVectors, Pkcs1Decryption) {
  const Json& table = Vectors()["rsa_pkcs1_decrypt"];
  ASSERT_FALSE(table.items.empty());
  for (const Json& row : table.items) {
    SCOPED_TRACE(row["message"].text);
    RsaPrivateKey key;
    RsaPrivateKeyAssignHex(key, std::stoi(row["keybits"].text), row["modulus"].text, row["private"].text);
    const std::string ciphertext = crypto::Base64DecodeLenient(row["ciphertext_base64"].text);
    EXPECT_EQ(RsaDecryptString(RsaPaddingPkcs1, key, ciphertext), row["message"].text);
    // And our own encryption under the public half comes back the same way.
    RsaPublicKey pub;
    RsaPublicKeyAssignHex(pub, std::stoi(row["keybits"].text), row["modulus"].text, row["public"].text);
    EXPECT_EQ(RsaDecryptString(RsaPaddingPkcs1, key, RsaEncryptString(RsaPaddingPkcs1, pub, row["message"].text)),
              row["message"].text);
  }
}

}  // namespace
}  // namespace lockleaf::pubkey
