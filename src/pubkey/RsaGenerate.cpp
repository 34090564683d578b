// RSA key pair generation: random prime candidates, the acceptance rules of the
// two primes, the public exponent from its table and the private exponent.
// Candidates with a small factor are skipped before the primality verdict (they
// would fail it); every accepted prime has passed the verdict itself.
#include <vector>

#include "pubkey/BigNatWords.h"
#include "pubkey/Rsa.h"
#include "pubkey/RsaKeySize.h"

namespace lockleaf::pubkey {

namespace {

// Odd primes below this bound are tried by division before the verdict.
constexpr uint32_t kSieveBound = 16384;

struct PrimeGroup {
  uint32_t product;  // below 2^32
  std::vector<uint32_t> primes;
};

std::vector<PrimeGroup> MakePrimeGroups() {
  std::vector<uint32_t> primes;
  for (uint32_t p = 3; p < kSieveBound; p += 2) {
    bool prime = true;
    for (uint32_t d = 3; d * d <= p; d += 2)
      if (p % d == 0) {
        prime = false;
        break;
      }
    if (prime) primes.push_back(p);
  }
  std::vector<PrimeGroup> groups;
  for (uint32_t p : primes) {
    if (groups.empty() || static_cast<uint64_t>(groups.back().product) * p > UINT32_MAX)
      groups.push_back({1, {}});
    groups.back().product *= p;
    groups.back().primes.push_back(p);
  }
  return groups;
}

// True when x (larger than every sieve prime) has an odd prime factor below the bound.
bool HasSmallFactor(const BigNat& x) {
  static const std::vector<PrimeGroup> groups = MakePrimeGroups();
  const int32_t used = detail::ValueLength(x);
  if (used < 2 && BigNatToWord(x) <= kSieveBound) return false;
  for (const PrimeGroup& g : groups) {
    const uint32_t r = detail::ModWord(x.Words, used, g.product);
    for (uint32_t p : g.primes)
      if (r % p == 0) return true;
  }
  return false;
}

bool PassesVerdict(const BigNat& candidate, int prime, const RsaProgress& progress) {
  if (HasSmallFactor(candidate)) return false;
  if (progress) progress(prime);
  return BigNatIsPrime(candidate) != NotPrime;
}

// Bits bits - 8 .. bits - 1 of x: the high byte of word bits / 32 - 1.
uint32_t TopByte(const BigNat& x, int32_t bits) {
  const int32_t index = bits / 32 - 1;
  return index < x.Used ? x.Words[index] >> 24 : 0;
}

}  // namespace

void RsaRandomCandidate(RandomSource& source, int32_t bits, BigNat& x) {
  detail::CheckKeySize(bits);
  do {
    BigNatRandom(source, x, bits / 32);
  } while (BigNatIsZero(x));
  BigNatSetBit(x, 0);
  const auto r = static_cast<int32_t>(RandomUniform(source, 15));
  BigNatSetBit(x, bits - 1 - r);
}

void RsaGeneratePrimeP(RandomSource& source, int32_t bits, BigNat& p, const RsaProgress& progress) {
  do {
    RsaRandomCandidate(source, bits, p);
    BigNatSetBit(p, bits - 1);
    BigNatSetBit(p, bits - 2);
  } while (!PassesVerdict(p, 1, progress));
}

void RsaGeneratePrimeQ(RandomSource& source, int32_t bits, const BigNat& p, BigNat& q,
                       const RsaProgress& progress) {
  BigNat gap;
  BigNatSetBit(gap, bits / 4 + 1);
  BigNat bound;
  for (;;) {
    RsaRandomCandidate(source, bits, q);
    BigNatAssign(bound, q);
    BigNatAdd(bound, gap);
    if (detail::CompareValues(p, bound) <= 0) continue;  // P > Q + 2^(bits/4 + 1)
    BigNatAssign(bound, q);
    BigNatShl1(bound);
    if (detail::CompareValues(p, bound) <= 0) continue;  // P > 2Q
    if (TopByte(p, bits) * TopByte(q, bits) < 256) continue;
    if (PassesVerdict(q, 2, progress)) return;
  }
}

void RsaGenerateKeyPair(RandomSource& source, RsaPublicKey& publicKey, RsaPrivateKey& privateKey,
                        int32_t keyBits, const RsaProgress& progress) {
  detail::CheckKeySize(keyBits);
  const int32_t half = keyBits / 2;
  BigNat p;
  BigNat q;
  BigNat n;
  BigNat phi;
  BigNat pMinus1;
  BigNat qMinus1;
  BigNat e;
  BigNat d;
  BigNat gcd;
  for (;;) {
    RsaGeneratePrimeP(source, half, p, progress);
    RsaGeneratePrimeQ(source, half, p, q, progress);
    BigNatMultiply(n, p, q);
    BigNatAssign(pMinus1, p);
    BigNatDecrement(pMinus1);
    BigNatAssign(qMinus1, q);
    BigNatDecrement(qMinus1);
    BigNatMultiply(phi, pMinus1, qMinus1);
    bool exponentFound = false;
    for (int attempt = 0; attempt < 3 && !exponentFound; ++attempt) {
      BigNatAssignWord(e, PublicExponents[RandomUniform(source, PublicExponents.size())]);
      BigNatGcd(e, phi, gcd);
      exponentFound = BigNatIsOne(gcd);
    }
    if (!exponentFound) continue;
    if (!BigNatModInverse(e, phi, d)) continue;
    break;
  }
  privateKey.KeyBits = keyBits;
  BigNatAssign(privateKey.Modulus, n);
  BigNatAssign(privateKey.PrivateExponent, d);
  BigNatAssign(privateKey.PublicExponent, e);
  BigNatAssign(privateKey.Prime1, p);
  BigNatAssign(privateKey.Prime2, q);
  BigNatAssign(privateKey.Phi, phi);
  publicKey.KeyBits = keyBits;
  BigNatAssign(publicKey.Modulus, n);
  BigNatAssign(publicKey.Exponent, e);
}

void RsaGenerateKeyPair(int32_t keyBits, RsaPrivateKey& privateKey, RsaPublicKey& publicKey) {
  OsRandom source;
  RsaGenerateKeyPair(source, publicKey, privateKey, keyBits);
}

}  // namespace lockleaf::pubkey
