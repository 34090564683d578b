// Primality verdict: trial division by the small primes, then Fermat rounds.
// The trial counts and round counts are fixed: key generation must accept exactly
// the numbers this verdict accepts.
#include <cmath>

#include "pubkey/BigNat.h"
#include "pubkey/BigNatWords.h"

namespace lockleaf::pubkey {

namespace {

PrimalityVerdict FermatStage(const BigNat& a) {
  const int32_t bits = BigNatHighestSetBit(a) + 1;
  const int rounds = bits >= 1024 ? 4 : bits >= 512 ? 8 : bits >= 256 ? 17 : 25;
  BigNat exponent(a);
  BigNatDecrement(exponent);
  BigNat base;
  BigNat power;
  for (int k = 0; k < rounds; ++k) {
    BigNatAssignWord(base, SmallPrimes[static_cast<size_t>(k)]);
    BigNatPowerMod(power, base, exponent, a);
    if (!BigNatIsOne(power)) return NotPrime;
  }
  return ProbablyPrime;
}

}  // namespace

PrimalityVerdict BigNatIsPrime(const BigNat& a) {
  if (a.Used == 0) return NotPrime;
  if (a.Used == 1) {
    const uint32_t w = a.Words[0];
    if (w == 1) return NotPrime;
    if (w == 2) return Prime;
    if (w % 2 == 0) return NotPrime;  // includes a zero word
    const auto limit = static_cast<uint64_t>(std::sqrt(static_cast<long double>(w))) + 1;
    for (size_t k = 1; k <= 50; ++k) {
      const uint32_t p = SmallPrimes[k];
      if (p > limit) return Prime;
      if (w % p == 0) return NotPrime;
    }
    return FermatStage(a);
  }
  if (!BigNatIsOdd(a)) return NotPrime;
  const size_t trials = a.Used >= 128 ? 6 : a.Used >= 32 ? 12 : 24;
  for (size_t k = 1; k <= trials; ++k)
    if (detail::ModWord(a.Words, a.Used, SmallPrimes[k]) == 0) return NotPrime;
  return FermatStage(a);
}

}  // namespace lockleaf::pubkey
