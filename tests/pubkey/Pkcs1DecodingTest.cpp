// PKCS #1 v1.5 decoding refuses every block that is not of type 2: blocks are
// built by hand and raised to the public exponent with libcrypto, so the
// decoder meets exactly the byte pattern each case names.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "pubkey/Rsa.h"

namespace lockleaf::pubkey {
namespace {

using testing::Bn;
using testing::ToBn;

struct KeyPair {
  RsaPublicKey pub;
  RsaPrivateKey priv;
  KeyPair() {
    SeededRandom rng(1717);
    RsaGenerateKeyPair(rng, pub, priv, 1024);
  }
};

const KeyPair& Keys() {
  static const KeyPair keys;
  return keys;
}

// The encryption block em (k bytes) raised to e mod n, as k bytes.
std::string RawEncrypt(const std::vector<unsigned char>& em) {
  const Bn n = ToBn(Keys().pub.Modulus), e = ToBn(Keys().pub.Exponent);
  Bn m(BN_bin2bn(em.data(), static_cast<int>(em.size()), nullptr)), c = testing::NewBn();
  BN_CTX* ctx = BN_CTX_new();
  EXPECT_LT(BN_cmp(m.get(), n.get()), 0) << "the block must be below the modulus";
  BN_mod_exp(c.get(), m.get(), e.get(), n.get(), ctx);
  BN_CTX_free(ctx);
  std::string out(em.size(), '\0');
  BN_bn2binpad(c.get(), reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(out.size()));
  return out;
}

// 00 02, nonzero padding, 00, message: with the first two bytes as given.
std::vector<unsigned char> Block(unsigned char first, unsigned char second, unsigned char paddingByte = 0x5A) {
  const std::string message = "message password";
  std::vector<unsigned char> em(128, paddingByte);
  em[0] = first;
  em[1] = second;
  em[em.size() - message.size() - 1] = 0x00;
  std::copy(message.begin(), message.end(), em.end() - static_cast<std::ptrdiff_t>(message.size()));
  return em;
}

TEST(Pkcs1Decoding, OnlyBlocksThatStartWithZeroAndTwoDecode) {
  // A first byte of 01 stays below the modulus only when its top byte is larger.
  ASSERT_GE(BigNatToHex(Keys().pub.Modulus).substr(0, 2), std::string("02"));
  EXPECT_EQ(RsaDecryptString(RsaPaddingPkcs1, Keys().priv, RawEncrypt(Block(0x00, 0x02))), "message password");
  const struct {
    const char* what;
    std::vector<unsigned char> block;
  } refused[] = {
      {"leading byte 01", Block(0x01, 0x02)},
      {"block type 1 (signature padding)", Block(0x00, 0x01, 0xFF)},
      {"block type 0", Block(0x00, 0x00, 0xFF)},
      {"block type 3", Block(0x00, 0x03)},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(RsaDecryptString(RsaPaddingPkcs1, Keys().priv, RawEncrypt(c.block)), ERSA);
  }
}

}  // namespace
}  // namespace lockleaf::pubkey
