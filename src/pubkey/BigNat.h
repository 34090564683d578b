// Arbitrary-precision unsigned integers made of 32-bit words, the arithmetic
// that RSA key generation and encryption rest on, and their hexadecimal text.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lockleaf::pubkey {

// Raised for a zero divisor or modulus; what() is "Division by zero".
class EBigNatDivision : public std::runtime_error {
 public:
  EBigNatDivision() : std::runtime_error("Division by zero") {}
};

// Raised for a hexadecimal text that is empty or holds a non-digit; what() is "Convert error".
class EBigNatConvert : public std::runtime_error {
 public:
  EBigNatConvert() : std::runtime_error("Convert error") {}
};

// Value = sum of Words[i] * 2^(32 i) for i < Used. Used may count leading zero
// words (values loaded from text or bytes keep them); arithmetic results are
// normalised. The storage is owned: copies copy words, and every allocated word
// is overwritten with zeros before the storage is released.
struct BigNat {
  int32_t Used = 0;
  int32_t Allocated = 0;
  uint32_t* Words = nullptr;

  BigNat() noexcept = default;
  BigNat(const BigNat& other);             // a fresh copy of exactly other.Used words
  BigNat(BigNat&& other) noexcept;
  BigNat& operator=(const BigNat& other);  // BigNatAssign
  BigNat& operator=(BigNat&& other) noexcept;
  ~BigNat();                               // zeroes every allocated word, then releases
};

// Sign and magnitude; only the modular inverse needs negative values.
struct SignedBigNat {
  int8_t Sign = 0;  // -1, 0 or +1; 0 exactly when Value is zero
  BigNat Value;
};

enum PrimalityVerdict : uint8_t { ProbablyPrime = 0, NotPrime = 1, Prime = 2 };

// The 54 primes below 256, ascending.
inline constexpr std::array<uint32_t, 54> SmallPrimes = {
    2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,
    67,  71,  73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151,
    157, 163, 167, 173, 179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251};

// Lifecycle and size.
void BigNatInit(BigNat& a) noexcept;            // releases nothing: use on fresh or finalised values
void BigNatFinalise(BigNat& a) noexcept;        // release storage; fields zero/null
void BigNatSecureFinalise(BigNat& a) noexcept;  // zero all Allocated words, then release
void BigNatSetSize(BigNat& a, int32_t n);       // Used := n; new words zero; storage grows to max(2*Allocated, n)
void BigNatNormalise(BigNat& a) noexcept;       // drop leading zero words
void BigNatInitAssign(BigNat& a, const BigNat& b);

// Assignment and tests.
void BigNatAssignZero(BigNat& a) noexcept;
void BigNatAssignOne(BigNat& a);
void BigNatAssignWord(BigNat& a, uint32_t w);
void BigNatAssign(BigNat& a, const BigNat& b);  // copies Used, leading zero words included
bool BigNatIsZero(const BigNat& a) noexcept;    // Used = 0
bool BigNatIsOne(const BigNat& a) noexcept;     // Used = 1 and word 0 = 1
bool BigNatIsOdd(const BigNat& a) noexcept;
uint32_t BigNatToWord(const BigNat& a) noexcept;
// Decides first on Used (more words is larger), then on the words from the top.
int BigNatCompare(const BigNat& a, const BigNat& b) noexcept;
int BigNatCompareWord(const BigNat& a, uint32_t w) noexcept;
int32_t BigNatWordBits(const BigNat& a) noexcept;  // Used * 32
bool BigNatIsBitSet(const BigNat& a, int32_t i) noexcept;
void BigNatSetBit(BigNat& a, int32_t i);
int32_t BigNatHighestSetBit(const BigNat& a) noexcept;  // -1 for zero

// Shifts (bit counts; a negative count shifts the other way).
void BigNatShl(BigNat& a, int32_t n);
void BigNatShl1(BigNat& a);
void BigNatShr(BigNat& a, int32_t n);  // keeps Used, zeroing the vacated top words
void BigNatShr1(BigNat& a);            // keeps Used

// Arithmetic. The result comes first and may alias an operand.
void BigNatAdd(BigNat& a, const BigNat& b);
int BigNatSubtractWord(BigNat& a, uint32_t w);   // a := |a - w|; returns the sign of a - w
void BigNatDecrement(BigNat& a);
int BigNatSubtract(BigNat& a, const BigNat& b);  // a := |a - b| normalised; returns the sign of a - b
void BigNatMultiply(BigNat& r, const BigNat& a, const BigNat& b);
void BigNatDivide(const BigNat& a, const BigNat& b, BigNat& q, BigNat& r);  // EBigNatDivision for b = 0
void BigNatMod(const BigNat& a, const BigNat& b, BigNat& r);
void BigNatGcd(const BigNat& a, const BigNat& b, BigNat& r);
// r := a^e mod m; e = 0 gives 1 (even for m = 0 or 1); m = 0 with e != 0 raises EBigNatDivision.
void BigNatPowerMod(BigNat& r, const BigNat& a, const BigNat& e, const BigNat& m);
// r := x with a*x = 1 (mod m), 0 <= x < m; false (r untouched) when gcd(a, m) != 1.
bool BigNatModInverse(const BigNat& a, const BigNat& m, BigNat& r);
PrimalityVerdict BigNatIsPrime(const BigNat& a);

// Text: upper-case, 8 digits per word of Used, "00000000" for zero. The parser
// takes either case and any length and keeps leading zero words.
std::string BigNatToHex(const BigNat& a);
void BigNatFromHex(std::string_view s, BigNat& a);

// Signed companion for the extended Euclidean algorithm.
void SignedBigNatAssignZero(SignedBigNat& x) noexcept;
void SignedBigNatAssignOne(SignedBigNat& x);
void SignedBigNatAssignBigNat(SignedBigNat& x, const BigNat& b);
void SignedBigNatAssign(SignedBigNat& x, const SignedBigNat& y);
bool SignedBigNatIsNegative(const SignedBigNat& x) noexcept;
void SignedBigNatAdd(SignedBigNat& x, const SignedBigNat& y);
void SignedBigNatSubtract(SignedBigNat& x, const SignedBigNat& y);
void SignedBigNatMultiplyBigNat(SignedBigNat& x, const BigNat& b);

}  // namespace lockleaf::pubkey
