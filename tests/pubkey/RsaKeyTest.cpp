// RSA key generation (every property of a generated pair, size errors,
// repeatability from a seed) and filling key records from their hex texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "TestSupport.h"
#include "pubkey/Rsa.h"

namespace lockleaf::pubkey {
namespace {

using testing::Bn;
using testing::NewBn;
using testing::ToBn;

// Generates pairs from fixed seeds and recomputes their relations with libcrypto, then fills key
// records from hex texts and finally clears them. One checker takes both records of a pair and
// starts from the primes, so the modulus, phi and the private exponent are each compared with a
// value derived independently. Failure cases compare exact texts, and the size cases also show
// that nothing was drawn or stored before the refusal. This helper accepts only the RSA error
// class; any other exception escapes and fails the test.
void ExpectKeyError(const std::function<void()>& action, const char* message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const ERSA& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

// Checks the shape of the primes first, then the arithmetic between the numbers, then the hex
// form. For 1024 bits h is 512: p has exactly 512 bits with its top two set, and q has at most
// 511.
void CheckGeneratedPair(const RsaPublicKey& pub, const RsaPrivateKey& priv, int32_t keyBits) {
  SCOPED_TRACE(keyBits);
  const int32_t h = keyBits / 2;
  const BigNat& p = priv.Prime1;
  const BigNat& q = priv.Prime2;
  EXPECT_EQ(pub.KeyBits, keyBits);
  EXPECT_EQ(priv.KeyBits, keyBits);
  EXPECT_EQ(BigNatHighestSetBit(p) + 1, h);
  EXPECT_TRUE(BigNatIsBitSet(p, h - 2));
  EXPECT_LE(BigNatHighestSetBit(q) + 1, h - 1);
  BigNat twiceQ = q;
  BigNatShl1(twiceQ);
  // Not implied by the bit lengths: p may be as small as 0.75 * 2^h while twice q can come close
  // to 2^h.
  EXPECT_GT(BigNatCompare(p, twiceQ), 0);
  EXPECT_NE(BigNatIsPrime(p), NotPrime);
  EXPECT_NE(BigNatIsPrime(q), NotPrime);

  BN_CTX* ctx = BN_CTX_new();
  const Bn bp = ToBn(p), bq = ToBn(q), n = ToBn(pub.Modulus), e = ToBn(pub.Exponent), d = ToBn(priv.PrivateExponent);
  EXPECT_EQ(BN_check_prime(bp.get(), ctx, nullptr), 1);
  EXPECT_EQ(BN_check_prime(bq.get(), ctx, nullptr), 1);
  Bn product = NewBn(), phi = NewBn(), p1 = NewBn(), q1 = NewBn(), ed = NewBn();
  BN_mul(product.get(), bp.get(), bq.get(), ctx);
  EXPECT_EQ(BN_cmp(product.get(), n.get()), 0);
  EXPECT_GE(BN_num_bits(n.get()), keyBits - 7);
  // Since p < 2^h and q < 2^(h-1), the product is below 2^(keyBits-1). A 1024-bit key thus has a
  // modulus of 1017 to 1023 bits.
  EXPECT_LE(BN_num_bits(n.get()), keyBits - 1);
  BN_sub(p1.get(), bp.get(), BN_value_one());
  BN_sub(q1.get(), bq.get(), BN_value_one());
  BN_mul(phi.get(), p1.get(), q1.get(), ctx);
  EXPECT_EQ(BN_cmp(phi.get(), ToBn(priv.Phi).get()), 0);
  // Uses the phi computed here from the primes, so a wrong stored phi cannot hide a wrong d.
  BN_mod_mul(ed.get(), e.get(), d.get(), phi.get(), ctx);
  EXPECT_TRUE(BN_is_one(ed.get()));
  EXPECT_FALSE(BN_is_zero(d.get()));
  // Together with the zero check this demands the reduced d, between 1 and phi - 1; adding phi to
  // it would still satisfy the product above.
  EXPECT_LT(BN_cmp(d.get(), phi.get()), 0);
  BN_CTX_free(ctx);

  EXPECT_NE(std::find(PublicExponents.begin(), PublicExponents.end(), BigNatToWord(pub.Exponent)),
            PublicExponents.end());
  EXPECT_EQ(pub.Exponent.Used, 1);
  EXPECT_EQ(BigNatCompare(priv.PublicExponent, pub.Exponent), 0);
  EXPECT_EQ(BigNatCompare(priv.Modulus, pub.Modulus), 0);
  const std::string modulusHex = BigNatToHex(pub.Modulus);
  // Hex text is written in whole 32-bit words, so a modulus up to 7 bits short keeps its full
  // digit count: 256 digits for 1024 bits.
  EXPECT_EQ(modulusHex.size(), static_cast<size_t>(keyBits / 4));
  // The top bit of the full width is clear, so the first digit cannot exceed 7.
  EXPECT_LE(modulusHex[0], '7');
  EXPECT_EQ(BigNatToHex(pub.Exponent).size(), 8u);
}

TEST(RsaGenerateKeyPair, OfferedSizesMeetEveryProperty) {
  for (int32_t bits : {1024, 2048, 3072}) {
    SeededRandom rng(static_cast<uint64_t>(bits));
    RsaPublicKey pub;
    RsaPrivateKey priv;
    RsaGenerateKeyPair(rng, pub, priv, bits);
    CheckGeneratedPair(pub, priv, bits);
  }
}

TEST(RsaGenerateKeyPair, FourKilobitPairOnce) {
  SeededRandom rng(4096);
  RsaPublicKey pub;
  RsaPrivateKey priv;
  int candidates = 0;
  // A pair needs two primes, so the search has to report at least two candidates.
  RsaGenerateKeyPair(rng, pub, priv, 4096, [&](int) { ++candidates; });
  CheckGeneratedPair(pub, priv, 4096);
  EXPECT_GE(candidates, 2);  // the progress callback saw the search
}

TEST(RsaGenerateKeyPair, SameSeedSameKeys) {
  RsaPublicKey a, b;
  RsaPrivateKey pa, pb;
  // Two generators with equal seeds, not one shared: a second run on the same generator would
  // continue its sequence and give other keys.
  SeededRandom r1(99), r2(99);
  RsaGenerateKeyPair(r1, a, pa, 512);
  RsaGenerateKeyPair(r2, b, pb, 512);
  EXPECT_EQ(BigNatToHex(a.Modulus), BigNatToHex(b.Modulus));
  EXPECT_EQ(BigNatToHex(pa.PrivateExponent), BigNatToHex(pb.PrivateExponent));
}

TEST(RsaGenerateKeyPair, BadSizesRaiseBeforeDrawingAndLeaveRecords) {
  // 96 is a multiple of 32, but each prime would get 48 bits, which is not; 32 would leave only 16
  // per prime.
  for (int32_t bits : {0, -64, 1000, 96, 32}) {
    SCOPED_TRACE(bits);
    testing::ScriptedRandom none({});
    RsaPublicKey pub;
    RsaPrivateKey priv;
    // A marker value: finding it unchanged afterwards shows that the size was refused before the
    // record was touched.
    pub.KeyBits = 7;
    ExpectKeyError([&] { RsaGenerateKeyPair(none, pub, priv, bits); }, "Invalid RSA key size");
    EXPECT_EQ(none.Drawn(), 0);
    EXPECT_EQ(pub.KeyBits, 7);
    EXPECT_TRUE(BigNatIsZero(priv.Modulus));
  }
}

TEST(RsaAssignHex, FillsRecordsAndRejectsWideTexts) {
  const std::string modulus256(256, 'A');
  // Same value as the 256-digit text but 1056 bits wide, so it tells a limit on the text's width
  // from a limit on the number.
  const std::string modulus264 = "00000000" + modulus256;
  struct Case {
    int32_t bits;
    std::string modulus;
    std::string exponent;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {1024, modulus256, "10001", nullptr},
      {1024, "ABCDEF", "3", nullptr},  // shorter texts are fine
      {1000, modulus256, "3", "Invalid RSA key size"},
      {0, modulus256, "3", "Invalid RSA key size"},
      {-1024, modulus256, "3", "Invalid RSA key size"},
      {1024, modulus264, "3", "Invalid RSA key size"},  // wider text, even with zeros in front
      {1024, modulus256, modulus264, "Invalid RSA key size"},
      {1024, "AB CD", "3", "Convert error"},
      {1024, "", "3", "Convert error"},
      {1024, modulus256, "", "Convert error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " " + c.modulus.substr(0, 12));
    RsaPublicKey pub;
    RsaPrivateKey priv;
    // Both fill functions get the same texts and must agree on acceptance and on the error.
    for (int which = 0; which < 2; ++which) {
      try {
        if (which == 0)
          RsaPublicKeyAssignHex(pub, c.bits, c.modulus, c.exponent);
        else
          RsaPrivateKeyAssignHex(priv, c.bits, c.modulus, c.exponent);
        // Reached only when nothing was thrown, so a case that names an error fails here.
        EXPECT_EQ(c.error, nullptr);
      } catch (const std::runtime_error& e) {
        // Stops the test on an unexpected error, because the comparison below needs a text to
        // compare with.
        ASSERT_NE(c.error, nullptr) << e.what();
        EXPECT_STREQ(e.what(), c.error);
      }
    }
    if (c.error == nullptr) {
      EXPECT_EQ(pub.KeyBits, c.bits);
      EXPECT_EQ(BigNatCompare(pub.Modulus, priv.Modulus), 0);
      // The second text lands in the public exponent of one record and in the private exponent of
      // the other.
      EXPECT_EQ(BigNatCompare(pub.Exponent, priv.PrivateExponent), 0);
      EXPECT_TRUE(BigNatIsZero(priv.PublicExponent));  // only KeyBits, Modulus, PrivateExponent
    }
  }
}

TEST(RsaRecords, FinaliseClearsEveryNumber) {
  SeededRandom rng(3);
  RsaPublicKey pub;
  RsaPrivateKey priv;
  RsaGenerateKeyPair(rng, pub, priv, 512);
  RsaPrivateKeyFinalise(priv);
  RsaPublicKeyFinalise(pub);
  // Covers the numbers of both records; a null word pointer together with a zero count is the
  // cleared state.
  for (const BigNat* n : {&priv.Modulus, &priv.PrivateExponent, &priv.PublicExponent, &priv.Prime1, &priv.Prime2,
                          &priv.Phi, &pub.Modulus, &pub.Exponent}) {
    EXPECT_EQ(n->Words, nullptr);
    EXPECT_EQ(n->Used, 0);
  }
  EXPECT_EQ(priv.KeyBits, 0);
}

}  // namespace
}  // namespace lockleaf::pubkey
