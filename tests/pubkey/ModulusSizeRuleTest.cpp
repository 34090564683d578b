// The rule that gives every modulus its full size: a second prime whose top
// byte times the first prime's top byte stays below 256 is drawn again, even
// when it is prime and passes the other tests. The random words are scripted
// so that the first candidate is exactly such a prime.
#include <gtest/gtest.h>

#include <deque>

#include "TestSupport.h"
#include "pubkey/Rsa.h"

namespace lockleaf::pubkey {
namespace {

// Hands out the scripted words first, then seeded ones.
class ScriptThenSeeded final : public RandomSource {
 public:
  explicit ScriptThenSeeded(std::deque<uint32_t> words) : words_(std::move(words)) {}
  uint32_t RandomWord32() override {
    if (words_.empty()) return rest_.RandomWord32();
    const uint32_t w = words_.front();
    words_.pop_front();
    return w;
  }

 private:
  std::deque<uint32_t> words_;
  SeededRandom rest_{31};
};

// Bits h - 8 .. h - 1.
uint32_t TopByte(const BigNat& x, int32_t h) { return h / 32 - 1 < x.Used ? x.Words[h / 32 - 1] >> 24 : 0; }

TEST(ModulusSizeRule, ASecondPrimeTooSmallForAFullModulusIsDrawnAgain) {
  constexpr int32_t h = 512;  // the primes of a 1024-bit key
  SeededRandom seeded(8);
  BigNat p;
  RsaGeneratePrimeP(seeded, h, p);

  // The smallest prime at or above 2^(h-15) + 1: bit h-15 is the one the
  // candidate draw sets for r = 14, and its top byte is 0.
  BigNat small;
  BigNatSetBit(small, h - 15);
  BigNatSetBit(small, 0);
  const BigNat two = testing::Word(2);
  while (BigNatIsPrime(small) == NotPrime) BigNatAdd(small, two);
  ASSERT_EQ(TopByte(small, h), 0u);
  ASSERT_LT(BigNatHighestSetBit(small), h - 13);

  std::deque<uint32_t> script;
  for (int32_t i = 0; i < h / 32; ++i) script.push_back(i < small.Used ? small.Words[i] : 0);
  script.push_back(14);  // RandomUniform(15) = 14
  ScriptThenSeeded source(script);
  BigNat q;
  RsaGeneratePrimeQ(source, h, p, q);
  EXPECT_NE(BigNatCompare(q, small), 0) << "the small prime was taken";
  EXPECT_GE(TopByte(p, h) * TopByte(q, h), 256u);

  BigNat n;
  BigNatMultiply(n, p, q);
  EXPECT_GE(BigNatHighestSetBit(n) + 1, 2 * h - 7);
}

}  // namespace
}  // namespace lockleaf::pubkey
