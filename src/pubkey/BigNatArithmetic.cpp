// BigNat addition, subtraction, multiplication, division with remainder and gcd.
// Division is word-level long division (Knuth's algorithm D); every result equals
// the one of the bit-by-bit method.
#include <algorithm>
#include <bit>
#include <utility>

#include "pubkey/BigNat.h"
#include "pubkey/BigNatWords.h"

namespace lockleaf::pubkey {

namespace detail {

// Does word-level arithmetic on BigNat values, least significant word first. The public functions
// settle zero operands and other simple cases first, then run carry or borrow loops or pass raw
// words to DivideWords, whose output arrays they size beforehand. Multiplication, long division
// and gcd build results in temporaries and hand them over through TakeResult, which lets a result
// share an operand's object. Gcd rests on BigNatMod, and that on BigNatDivide.
int CompareWords(const uint32_t* a, const uint32_t* b, int32_t n) noexcept {
  for (int32_t i = n - 1; i >= 0; --i)
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  return 0;
}

// Lengths come from ValueLength, so unlike in BigNatCompare {5, 0} equals {5}.
int CompareValues(const BigNat& a, const BigNat& b) noexcept {
  const int32_t na = ValueLength(a);
  const int32_t nb = ValueLength(b);
  if (na != nb) return na > nb ? 1 : -1;
  return CompareWords(a.Words, b.Words, na);
}

// The swap moves the old words of result into temporary, where they are wiped and released at
// once.
void TakeResult(BigNat& result, BigNat& temporary) noexcept {
  std::swap(result.Used, temporary.Used);
  std::swap(result.Allocated, temporary.Allocated);
  std::swap(result.Words, temporary.Words);
  BigNatSecureFinalise(temporary);
}

// Works down from the top word. r stays below d, so r * 2^32 + a[i] fits in 64 bits; d must not be
// zero. Words {5, 1} with d = 10 give 1, then (2^32 + 5) % 10 = 1.
uint32_t ModWord(const uint32_t* a, int32_t n, uint32_t d) noexcept {
  uint64_t r = 0;
  for (int32_t i = n - 1; i >= 0; --i) r = ((r << 32) | a[i]) % d;
  return static_cast<uint32_t>(r);
}

// Needs na >= nb >= 1 and a nonzero b[nb - 1]. q takes na - nb + 1 words, or is null when only the
// remainder is wanted; r takes nb words.
void DivideWords(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb, uint32_t* q,
                 uint32_t* r) {
  constexpr uint64_t kBase = uint64_t{1} << 32;
  // The general path reads the divisor's second word from the top, so a one-word divisor is
  // handled here.
  if (nb == 1) {
    uint64_t rem = 0;
    for (int32_t i = na - 1; i >= 0; --i) {
      const uint64_t cur = (rem << 32) | a[i];
      if (q != nullptr) q[i] = static_cast<uint32_t>(cur / b[0]);
      rem = cur % b[0];
    }
    r[0] = static_cast<uint32_t>(rem);
    return;
  }
  // Shifting both operands until the divisor's top bit is set keeps the quotient guesses close.
  // The quotient is unaffected, and the remainder is shifted back at the end. A top word of 1
  // gives s = 31.
  const int s = std::countl_zero(b[nb - 1]);
  WipedBuffer<uint32_t> vn(static_cast<size_t>(nb));
  WipedBuffer<uint32_t> un(static_cast<size_t>(na) + 1);
  for (int32_t i = nb - 1; i > 0; --i)
    vn[i] = (b[i] << s) | (s == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(b[i - 1]) >> (32 - s)));
  vn[0] = b[0] << s;
  un[na] = s == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(a[na - 1]) >> (32 - s));
  for (int32_t i = na - 1; i > 0; --i)
    un[i] = (a[i] << s) | (s == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(a[i - 1]) >> (32 - s)));
  un[0] = a[0] << s;

  const uint64_t vTop = vn[nb - 1];
  const uint64_t vNext = vn[nb - 2];
  for (int32_t j = na - nb; j >= 0; --j) {
    const uint64_t num = (static_cast<uint64_t>(un[j + nb]) << 32) | un[j + nb - 1];
    // Guesses one quotient digit from the top two current words and the divisor's top word; the
    // guess is never too small.
    uint64_t qhat = num / vTop;
    uint64_t rhat = num % vTop;
    // The divisor's second word trims the guess until it is at most one too large. Testing qhat
    // first keeps the product within 64 bits. Once rhat reaches 2^32 the test could no longer
    // hold, and rhat << 32 would lose bits.
    while (qhat >= kBase || qhat * vNext > ((rhat << 32) | un[j + nb - 2])) {
      --qhat;
      rhat += vTop;
      if (rhat >= kBase) break;
    }
    // un[j .. j+nb] -= qhat * vn
    uint64_t borrow = 0;
    uint64_t carry = 0;
    for (int32_t i = 0; i < nb; ++i) {
      const uint64_t p = qhat * vn[i] + carry;
      carry = p >> 32;
      const uint64_t lo = p & 0xFFFFFFFFu;
      // A negative difference wraps and sets bit 63, which becomes the borrow: 3 - 5 stores
      // 0xFFFFFFFE and borrows 1.
      const uint64_t t = static_cast<uint64_t>(un[i + j]) - lo - borrow;
      un[i + j] = static_cast<uint32_t>(t);
      borrow = (t >> 63) & 1u;
    }
    const uint64_t t = static_cast<uint64_t>(un[j + nb]) - carry - borrow;
    un[j + nb] = static_cast<uint32_t>(t);
    if ((t >> 63) != 0) {
      // qhat was one too large: add the divisor back.
      --qhat;
      uint64_t c = 0;
      for (int32_t i = 0; i < nb; ++i) {
        const uint64_t sum = static_cast<uint64_t>(un[i + j]) + vn[i] + c;
        un[i + j] = static_cast<uint32_t>(sum);
        c = sum >> 32;
      }
      // The carry out of this word is dropped, as it cancels the borrow that made t negative.
      un[j + nb] = static_cast<uint32_t>(un[j + nb] + c);
    }
    if (q != nullptr) q[j] = static_cast<uint32_t>(qhat);
  }
  for (int32_t i = 0; i < nb; ++i)
    r[i] = (un[i] >> s) | (s == 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(un[i + 1]) << (32 - s)));
}

}  // namespace detail

using detail::CompareValues;
using detail::IsValueZero;
using detail::TakeResult;
using detail::ValueLength;

void BigNatAdd(BigNat& a, const BigNat& b) {
  if (a.Used == 0) {
    BigNatAssign(a, b);
    return;
  }
  if (b.Used == 0) return;
  // When a is added to itself the addend is read from a copy; otherwise the copy stays empty.
  const BigNat copy = &a == &b ? b : BigNat{};
  const BigNat& addend = &a == &b ? copy : b;
  const int32_t nb = addend.Used;
  if (a.Used < nb) BigNatSetSize(a, nb);
  uint64_t carry = 0;
  for (int32_t i = 0; i < nb; ++i) {
    const uint64_t sum = static_cast<uint64_t>(a.Words[i]) + addend.Words[i] + carry;
    a.Words[i] = static_cast<uint32_t>(sum);
    carry = sum >> 32;
  }
  for (int32_t i = nb; carry != 0 && i < a.Used; ++i) {
    const uint64_t sum = static_cast<uint64_t>(a.Words[i]) + carry;
    a.Words[i] = static_cast<uint32_t>(sum);
    carry = sum >> 32;
  }
  // The carry is at most 1, so the new top word is 1: 0xFFFFFFFF + 1 gives {0, 1}.
  if (carry != 0) {
    BigNatSetSize(a, a.Used + 1);
    a.Words[a.Used - 1] = 1;
  }
}

namespace {

// big := big - small (values, big >= small), normalised.
void SubtractSmaller(BigNat& big, const uint32_t* small, int32_t nsmall) {
  uint64_t borrow = 0;
  for (int32_t i = 0; i < big.Used; ++i) {
    const uint64_t s = i < nsmall ? small[i] : 0;
    // With small used up and no borrow pending, the higher words cannot change.
    if (i >= nsmall && borrow == 0) break;
    const uint64_t t = static_cast<uint64_t>(big.Words[i]) - s - borrow;
    big.Words[i] = static_cast<uint32_t>(t);
    borrow = (t >> 63) & 1u;
  }
  BigNatNormalise(big);
}

}  // namespace

int BigNatSubtract(BigNat& a, const BigNat& b) {
  const bool aZero = IsValueZero(a);
  const bool bZero = IsValueZero(b);
  if (aZero && bZero) {
    BigNatAssignZero(a);
    return 0;
  }
  if (aZero) {
    BigNatAssign(a, b);
    BigNatNormalise(a);
    return -1;
  }
  if (bZero) {
    BigNatNormalise(a);
    return 1;
  }
  const int c = CompareValues(a, b);
  if (c == 0) {
    BigNatAssignZero(a);
    return 0;
  }
  if (c > 0) {
    SubtractSmaller(a, b.Words, ValueLength(b));
    return 1;
  }
  // Here b is larger, so the subtraction runs on a copy of b, whose words then replace those of a.
  BigNat result(b);
  SubtractSmaller(result, a.Words, ValueLength(a));
  TakeResult(a, result);
  return -1;
}

int BigNatSubtractWord(BigNat& a, uint32_t w) {
  const uint32_t single[1] = {w};
  if (IsValueZero(a)) {
    BigNatAssignWord(a, w);
    return w != 0 ? -1 : 0;
  }
  if (w == 0) {
    BigNatNormalise(a);
    return 1;
  }
  // Must precede the Used == 1 tests, which would miss a one-word value with leading zero words.
  BigNatNormalise(a);
  if (a.Used == 1 && a.Words[0] == w) {
    BigNatAssignZero(a);
    return 0;
  }
  if (a.Used == 1 && a.Words[0] < w) {
    // For 5 - 8 this leaves 3, and the -1 carries the sign.
    a.Words[0] = w - a.Words[0];
    return -1;
  }
  SubtractSmaller(a, single, 1);
  return 1;
}

// Expects a nonzero value: zero would become |0 - 1| = 1.
void BigNatDecrement(BigNat& a) { BigNatSubtractWord(a, 1); }

void BigNatMultiply(BigNat& r, const BigNat& a, const BigNat& b) {
  const int32_t na = ValueLength(a);
  const int32_t nb = ValueLength(b);
  if (na == 0 || nb == 0) {
    BigNatAssignZero(r);
    return;
  }
  BigNat product;
  BigNatSetSize(product, na + nb);
  uint32_t* t = product.Words;
  for (int32_t i = 0; i < nb; ++i) {
    const uint64_t bw = b.Words[i];
    uint64_t carry = 0;
    for (int32_t j = 0; j < na; ++j) {
      // Cannot overflow: the largest sum is (2^32 - 1)^2 + 2 * (2^32 - 1) = 2^64 - 1.
      const uint64_t sum = static_cast<uint64_t>(t[i + j]) + a.Words[j] * bw + carry;
      t[i + j] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    // No earlier row has reached this word, so it is assigned, not added to.
    t[i + na] = static_cast<uint32_t>(carry);
  }
  BigNatNormalise(product);
  TakeResult(r, product);
}

void BigNatDivide(const BigNat& a, const BigNat& b, BigNat& q, BigNat& r) {
  if (IsValueZero(b)) throw EBigNatDivision();
  if (BigNatIsOne(b)) {
    BigNatAssign(q, a);
    BigNatAssignZero(r);
    return;
  }
  if (BigNatIsZero(a)) {
    BigNatAssignZero(q);
    BigNatAssignZero(r);
    return;
  }
  const int c = CompareValues(a, b);
  if (c < 0) {
    // Copied before q is cleared, because q may be the same object as a.
    BigNatAssign(r, a);
    BigNatAssignZero(q);
    return;
  }
  if (c == 0) {
    BigNatAssignOne(q);
    BigNatAssignZero(r);
    return;
  }
  const int32_t na = ValueLength(a);
  const int32_t nb = ValueLength(b);
  BigNat quotient;
  BigNat remainder;
  // Matches what DivideWords writes: 5 words by 3 give up to 3 quotient words.
  BigNatSetSize(quotient, na - nb + 1);
  BigNatSetSize(remainder, nb);
  detail::DivideWords(a.Words, na, b.Words, nb, quotient.Words, remainder.Words);
  BigNatNormalise(quotient);
  BigNatNormalise(remainder);
  // Outputs are written only now, so a and b may be q or r.
  TakeResult(q, quotient);
  TakeResult(r, remainder);
}

void BigNatMod(const BigNat& a, const BigNat& b, BigNat& r) {
  BigNat quotient;
  BigNatDivide(a, b, quotient, r);
}

void BigNatGcd(const BigNat& a, const BigNat& b, BigNat& r) {
  BigNat x(a);
  BigNat y(b);
  BigNat t;
  // Euclid's algorithm: the swaps turn (x, y) into (y, x mod y). 12 and 18 pass through (18, 12),
  // (12, 6) and (6, 0), giving 6. If b is zero the loop is skipped and the result is a.
  while (!IsValueZero(y)) {
    BigNatMod(x, y, t);
    std::swap(x, y);
    std::swap(y, t);
  }
  TakeResult(r, x);
}

}  // namespace lockleaf::pubkey
