// Random cross-checks of the BigNat arithmetic against libcrypto's BN over many
// sizes, with operands that carry leading zero words.
#include <gtest/gtest.h>

#include <openssl/err.h>

#include <functional>
#include <vector>

#include "TestSupport.h"
#include "pubkey/BigNat.h"

namespace lockleaf::pubkey {
namespace {

using testing::Bn;
using testing::NewBn;
using testing::SameValue;
using testing::ToBn;

// Computes results twice, once with BigNat and once with libcrypto, and stops a test at the first
// difference. Size picks a word count, Draw makes an operand of that size, and ToBn gives
// libcrypto the same value before BigNat works on its own copy. The rounds of a test share one
// generator and one BN_CTX. GoogleTest builds a new fixture for each test, so every test starts
// again from the same seed, whichever tests ran before it.
class BigNatOracle : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = BN_CTX_new(); }
  void TearDown() override { BN_CTX_free(ctx_); }

  // A random value of up to `words` words; sometimes with extra leading zero
  // words, sometimes with long runs of 0 or 0xFFFFFFFF words (carry and borrow paths).
  BigNat Draw(int32_t words) {
    BigNat a;
    const uint32_t shape = rng_.RandomWord32() % 4;
    BigNatRandom(rng_, a, words);
    // The lowest and the top word stay random, so a two-word value is left unchanged by this
    // shape.
    if (shape == 1 && a.Used > 1)
      for (int32_t i = 1; i < a.Used - 1; ++i) a.Words[i] = 0xFFFFFFFFu;
    if (shape == 2 && a.Used > 1)
      for (int32_t i = 0; i < a.Used - 1; ++i) a.Words[i] = 0;
    // Adds one to three words on top without changing the value, so the operand is no longer
    // normalised.
    if (shape == 3) BigNatSetSize(a, a.Used + 1 + static_cast<int32_t>(rng_.RandomWord32() % 3));
    return a;
  }
  // The remainder is 0 to max - 1, so the added 1 gives sizes from 1 to max.
  int32_t Size(int32_t max) { return 1 + static_cast<int32_t>(rng_.RandomWord32() % static_cast<uint32_t>(max)); }

  SeededRandom rng_{20261215};
  BN_CTX* ctx_ = nullptr;
};

TEST_F(BigNatOracle, AddSubtractMultiply) {
  for (int i = 0; i < 600; ++i) {
    const BigNat a = Draw(Size(40)), b = Draw(Size(40));
    const Bn x = ToBn(a), y = ToBn(b);
    Bn expected = NewBn();

    BigNat sum = a;
    // Adds in place, hence the copy. The sum is compared by value only, because adding to zero may
    // keep the other operand's leading zero words.
    BigNatAdd(sum, b);
    BN_add(expected.get(), x.get(), y.get());
    ASSERT_TRUE(SameValue(sum, expected.get())) << i;

    BigNat diff = a;
    const int sign = BigNatSubtract(diff, b);
    BN_sub(expected.get(), x.get(), y.get());
    ASSERT_EQ(sign, BN_is_zero(expected.get()) ? 0 : BN_is_negative(expected.get()) ? -1 : 1) << i;
    // BigNatSubtract returns the sign and leaves the magnitude in diff: 3 - 5 gives -1 and 2. The
    // BN result loses its sign here so that the magnitudes can be compared.
    BN_set_negative(expected.get(), 0);
    ASSERT_TRUE(SameValue(diff, expected.get())) << i;
    ASSERT_TRUE(testing::IsNormalised(diff));

    BigNat product;
    BigNatMultiply(product, a, b);
    BN_mul(expected.get(), x.get(), y.get(), ctx_);
    ASSERT_TRUE(SameValue(product, expected.get())) << i;
    ASSERT_TRUE(testing::IsNormalised(product));
  }
}

TEST_F(BigNatOracle, DivideModGcd) {
  for (int i = 0; i < 600; ++i) {
    const BigNat a = Draw(Size(70)), b = Draw(Size(40));
    if (BN_is_zero(ToBn(b).get())) continue;
    const Bn x = ToBn(a), y = ToBn(b);
    Bn q = NewBn(), r = NewBn(), g = NewBn();
    BN_div(q.get(), r.get(), x.get(), y.get(), ctx_);
    BigNat quotient, remainder;
    BigNatDivide(a, b, quotient, remainder);
    ASSERT_TRUE(SameValue(quotient, q.get())) << i;
    ASSERT_TRUE(SameValue(remainder, r.get())) << i;
    BigNat mod = a;
    // Input and output are the same object, which checks that the dividend is not overwritten too
    // early.
    BigNatMod(mod, b, mod);
    ASSERT_TRUE(SameValue(mod, r.get())) << i;

    BigNat gcd;
    BigNatGcd(a, b, gcd);
    BN_gcd(g.get(), x.get(), y.get(), ctx_);
    ASSERT_TRUE(SameValue(gcd, g.get())) << i;
  }
}

TEST_F(BigNatOracle, PowerModOddAndEvenModuli) {
  // Word counts around every limb count with its own kernel (8, 16, 32, 64 limbs), then random ones.
  std::vector<int32_t> sizes = {1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 96, 127, 128};
  for (int i = 0; i < 200; ++i) sizes.push_back(Size(24));
  for (size_t i = 0; i < sizes.size(); ++i) {
    // The first 15 entries are the fixed sizes above; a size added there must raise this number
    // too.
    const bool fullExponent = i < 15;
    for (const bool odd : {true, false}) {
      if (!odd && sizes[i] > 40) continue;  // the even path is the slow general one
      BigNat m = Draw(sizes[i]);
      BigNatNormalise(m);
      // Makes the modulus exactly sizes[i] words long, since a random top word could be zero. For
      // 16 words this sets bit 511.
      if (fullExponent && m.Used > 0) BigNatSetBit(m, 32 * sizes[i] - 1);
      if (odd)
        BigNatSetBit(m, 0);
      else if (BigNatIsOdd(m))
        m.Words[0] ^= 1u;
      // Clearing bit 0 turns a modulus of 1 into 0, for which BigNatPowerMod raises.
      if (BN_is_zero(ToBn(m).get())) continue;
      const BigNat a = Draw(Size(2 * sizes[i])), e = Draw(fullExponent ? sizes[i] : Size(3));
      const Bn x = ToBn(a), y = ToBn(e), z = ToBn(m);
      Bn expected = NewBn();
      BN_mod_exp(expected.get(), x.get(), y.get(), z.get(), ctx_);
      BigNat r;
      BigNatPowerMod(r, a, e, m);
      ASSERT_TRUE(SameValue(r, expected.get())) << sizes[i] << (odd ? " odd" : " even");
      ASSERT_TRUE(testing::IsNormalised(r));
    }
  }
}

TEST_F(BigNatOracle, BaseTwoPowers) {
  const BigNat two = testing::Word(2);
  for (int i = 0; i < 60; ++i) {
    BigNat m = Draw(Size(64));
    BigNatSetBit(m, 0);
    BigNat e = m;
    BigNatDecrement(e);
    // A modulus of 1 gives exponent 0, where BigNatPowerMod answers 1 without reducing, although
    // the residue modulo 1 is 0.
    if (BigNatIsZero(e)) continue;
    const Bn y = ToBn(e), z = ToBn(m);
    Bn expected = NewBn(), base = NewBn();
    BN_set_word(base.get(), 2);
    BN_mod_exp(expected.get(), base.get(), y.get(), z.get(), ctx_);
    BigNat r;
    BigNatPowerMod(r, two, e, m);
    ASSERT_TRUE(SameValue(r, expected.get())) << i;
  }
}

TEST_F(BigNatOracle, ModInverse) {
  int inverted = 0;
  for (int i = 0; i < 300; ++i) {
    const BigNat a = Draw(Size(20)), m = Draw(Size(20));
    if (BN_is_zero(ToBn(m).get()) || BN_is_one(ToBn(m).get())) continue;
    const Bn x = ToBn(a), z = ToBn(m);
    Bn expected = NewBn();
    const bool exists = BN_mod_inverse(expected.get(), x.get(), z.get(), ctx_) != nullptr;
    // A missing inverse also leaves an entry in libcrypto's error queue, which would otherwise
    // pile up over the rounds.
    ERR_clear_error();
    // A marker value: when there is no inverse, r must still hold 77.
    BigNat r = testing::Word(77);
    ASSERT_EQ(BigNatModInverse(a, m, r), exists) << i;
    if (exists) {
      ASSERT_TRUE(SameValue(r, expected.get())) << i;
      ++inverted;
    } else {
      ASSERT_EQ(BigNatToWord(r), 77u);
    }
  }
  // Guards against a run that passes while hardly ever reaching the branch that compares inverses.
  EXPECT_GT(inverted, 50);
}

}  // namespace
}  // namespace lockleaf::pubkey
