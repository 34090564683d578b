// Primality verdicts: the trial-division stage, the Fermat stage, and numbers
// whose verdict shows the fixed rule (Carmichael numbers pass it).
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "pubkey/BigNat.h"

namespace lockleaf::pubkey {
namespace {

using testing::Hex;

TEST(BigNatIsPrime, Verdicts) {
  struct Case {
    const char* hex;
    PrimalityVerdict verdict;
    const char* why;
  };
  const Case cases[] = {
      {"0", NotPrime, "zero word"},
      {"1", NotPrime, "one"},
      {"2", Prime, "two"},
      {"3", Prime, "three"},
      {"9", NotPrime, "nine"},
      {"61", Prime, "97"},
      {"D3D1", NotPrime, "233 squared, the last trial prime"},
      {"FFFFFFFB", ProbablyPrime, "largest one-word prime goes through the Fermat stage"},
      {"FFFFFFFD", NotPrime, "odd one-word composite"},
      {"7164B11", ProbablyPrime, "Carmichael 271*541*811 passes every round"},
      {"23DADEC09", ProbablyPrime, "Carmichael 1171*2341*3511 (two words) passes every round"},
      {"200000000000000000", NotPrime, "even, three words"},
      {"0000000000000007", NotPrime, "two words: trial division by 7 decides"},
      {"800000001E8000000159", NotPrime, "product of two 40-bit primes, caught by Fermat"},
      {"C9FFFFFFFFFFFFFF9B", NotPrime, "has factor 101, beyond the trial primes"},
      {"B4F61A49CC350C15B35825B483F9B189893673F08DE16996AD7631B287A7D1F8"
       "06E18A2294725E038D6B504A09D772DBD00BC803B4009D20A3E27BB798293E23",
       ProbablyPrime, "512-bit prime"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(BigNatIsPrime(Hex(c.hex)), c.verdict);
  }
}

TEST(BigNatIsPrime, AgreesWithOracleOnRandomOddNumbers) {
  SeededRandom rng(77);
  BN_CTX* ctx = BN_CTX_new();
  int primes = 0;
  for (int i = 0; i < 400; ++i) {
    BigNat a;
    BigNatRandom(rng, a, 1 + static_cast<int32_t>(i % 4));
    BigNatSetBit(a, 0);
    const auto bn = testing::ToBn(a);
    const bool oracle = BN_check_prime(bn.get(), ctx, nullptr) == 1;
    const PrimalityVerdict v = BigNatIsPrime(a);
    // Fermat with these bases has no false verdict on primes; composites it
    // passes are astronomically rare at these sizes.
    EXPECT_EQ(v != NotPrime, oracle) << testing::BnHex(bn.get());
    primes += oracle ? 1 : 0;
  }
  BN_CTX_free(ctx);
  EXPECT_GT(primes, 5);  // the sample holds primes at all
}

}  // namespace
}  // namespace lockleaf::pubkey
