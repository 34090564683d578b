// BigNat storage, assignment, tests, bit access and shifts.
#include "pubkey/BigNat.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <utility>

#include "pubkey/BigNatWords.h"

namespace lockleaf::pubkey {

namespace {

// Manages the word arrays behind BigNat values and provides copying, tests, comparison and shifts
// on them, least significant word first. Storage grows only in BigNatSetSize, and words are zeroed
// over the whole allocation before they are freed. Used alone sets a value's length, so assigning
// zero just resets it and leaves old words in place until they are overwritten.
std::allocator<uint32_t> gWordAllocator;

void ZeroWords(uint32_t* p, int32_t n) noexcept {
  if (n > 0) detail::WipeWords(p, static_cast<size_t>(n));
}

// Does not zero anything, so the caller wipes first. Allocated must be the exact count passed to
// allocate, because deallocate needs the same one.
void Release(BigNat& a) noexcept {
  if (a.Words != nullptr) gWordAllocator.deallocate(a.Words, static_cast<size_t>(a.Allocated));
  a.Words = nullptr;
  a.Allocated = 0;
  a.Used = 0;
}

}  // namespace

BigNat::BigNat(const BigNat& other) { BigNatInitAssign(*this, other); }

// The source is left as an empty zero, so its destructor frees nothing.
BigNat::BigNat(BigNat&& other) noexcept
    : Used(std::exchange(other.Used, 0)),
      Allocated(std::exchange(other.Allocated, 0)),
      Words(std::exchange(other.Words, nullptr)) {}

BigNat& BigNat::operator=(const BigNat& other) {
  BigNatAssign(*this, other);
  return *this;
}

BigNat& BigNat::operator=(BigNat&& other) noexcept {
  // Without this test a self-move would wipe the value. Finalising first leaves null fields here,
  // which the swaps then hand to other.
  if (this != &other) {
    BigNatSecureFinalise(*this);
    std::swap(Used, other.Used);
    std::swap(Allocated, other.Allocated);
    std::swap(Words, other.Words);
  }
  return *this;
}

// Scratch values and key material are not told apart: every value is wiped.
BigNat::~BigNat() { BigNatSecureFinalise(*this); }

void BigNatInit(BigNat& a) noexcept {
  a.Used = 0;
  a.Allocated = 0;
  a.Words = nullptr;
}

void BigNatFinalise(BigNat& a) noexcept { BigNatSecureFinalise(a); }

void BigNatSecureFinalise(BigNat& a) noexcept {
  // Covers Allocated, not Used, since words above Used may still hold digits of an earlier, longer
  // value.
  if (a.Words != nullptr) ZeroWords(a.Words, a.Allocated);
  Release(a);
}

void BigNatSetSize(BigNat& a, int32_t n) {
  if (n <= 0) {
    a.Used = 0;
    return;
  }
  if (n > a.Allocated) {
    // Doubling keeps repeated growth cheap: 4 allocated and n = 5 gives 8, while an empty value
    // gets exactly n. Pointers into the old Words are invalid afterwards.
    const int32_t grown = a.Allocated == 0 ? n : std::max(2 * a.Allocated, n);
    uint32_t* fresh = gWordAllocator.allocate(static_cast<size_t>(grown));
    std::fill(fresh, fresh + grown, 0u);
    if (a.Words != nullptr) {
      std::copy(a.Words, a.Words + a.Allocated, fresh);
      ZeroWords(a.Words, a.Allocated);
      gWordAllocator.deallocate(a.Words, static_cast<size_t>(a.Allocated));
    }
    a.Words = fresh;
    a.Allocated = grown;
  }
  // Words above Used may be stale, for example after going from 3 words to 1 and back to 3.
  if (n > a.Used) std::fill(a.Words + a.Used, a.Words + n, 0u);
  a.Used = n;
}

void BigNatNormalise(BigNat& a) noexcept {
  while (a.Used > 0 && a.Words[a.Used - 1] == 0) --a.Used;
}

void BigNatInitAssign(BigNat& a, const BigNat& b) {
  BigNatInit(a);
  if (b.Used > 0) {
    BigNatSetSize(a, b.Used);
    std::copy(b.Words, b.Words + b.Used, a.Words);
  }
}

void BigNatAssignZero(BigNat& a) noexcept { a.Used = 0; }

void BigNatAssignOne(BigNat& a) { BigNatAssignWord(a, 1); }

void BigNatAssignWord(BigNat& a, uint32_t w) {
  // Zero is stored as no words at all, which is the form BigNatIsZero recognises.
  if (w == 0) {
    a.Used = 0;
    return;
  }
  BigNatSetSize(a, 1);
  a.Words[0] = w;
}

void BigNatAssign(BigNat& a, const BigNat& b) {
  if (&a == &b) return;
  BigNatSetSize(a, b.Used);
  if (b.Used > 0) std::copy(b.Words, b.Words + b.Used, a.Words);
}

// A value holding only zero words is not recognised here; it needs BigNatNormalise first.
bool BigNatIsZero(const BigNat& a) noexcept { return a.Used == 0; }

bool BigNatIsOne(const BigNat& a) noexcept { return a.Used == 1 && a.Words[0] == 1; }

bool BigNatIsOdd(const BigNat& a) noexcept { return a.Used != 0 && (a.Words[0] & 1u) != 0; }

uint32_t BigNatToWord(const BigNat& a) noexcept { return a.Used == 0 ? 0 : a.Words[0]; }

// Leading zero words count: {1, 0} ranks above {5}. Normalise both operands when they may have
// any.
int BigNatCompare(const BigNat& a, const BigNat& b) noexcept {
  if (a.Used != b.Used) return a.Used > b.Used ? 1 : -1;
  return detail::CompareWords(a.Words, b.Words, a.Used);
}

int BigNatCompareWord(const BigNat& a, uint32_t w) noexcept {
  if (a.Used == 0) return w != 0 ? -1 : 0;
  if (a.Used > 1) return 1;
  if (a.Words[0] == w) return 0;
  return a.Words[0] > w ? 1 : -1;
}

int32_t BigNatWordBits(const BigNat& a) noexcept { return a.Used * 32; }

bool BigNatIsBitSet(const BigNat& a, int32_t i) noexcept {
  // Bits outside the stored words read as 0, so every index is accepted.
  if (i < 0 || i >= a.Used * 32) return false;
  return ((a.Words[i / 32] >> (i % 32)) & 1u) != 0;
}

void BigNatSetBit(BigNat& a, int32_t i) {
  if (i < 0) return;
  // Bit 70 of a one-word value needs 70 / 32 + 1 = 3 words; BigNatSetSize zeroes the ones in
  // between.
  if (i / 32 + 1 > a.Used) BigNatSetSize(a, i / 32 + 1);
  a.Words[i / 32] |= 1u << (i % 32);
}

int32_t BigNatHighestSetBit(const BigNat& a) noexcept {
  // Skips leading zero words. With 5 in word 1 the result is 32 + 31 - 29 = 34.
  for (int32_t i = a.Used - 1; i >= 0; --i)
    if (a.Words[i] != 0) return i * 32 + 31 - std::countl_zero(a.Words[i]);
  return -1;
}

void BigNatShl(BigNat& a, int32_t n) {
  if (n < 0) {
    // INT32_MIN has no positive counterpart, so it is clamped before negation.
    BigNatShr(a, n == INT32_MIN ? INT32_MAX : -n);
    return;
  }
  if (n == 0 || a.Used == 0) return;
  const int32_t wordShift = n / 32;
  const int bitShift = n % 32;
  const int32_t oldUsed = a.Used;
  BigNatSetSize(a, oldUsed + wordShift + 1);
  // Fetched after BigNatSetSize, which may move the storage.
  uint32_t* w = a.Words;
  w[oldUsed + wordShift] = 0;
  // Runs from the top because each word moves to the same or a higher index. The zero bitShift
  // case is separate, as shifting a 32-bit word by 32 is undefined.
  for (int32_t i = oldUsed - 1; i >= 0; --i) {
    const uint32_t v = w[i];
    if (bitShift != 0) {
      w[i + wordShift + 1] |= v >> (32 - bitShift);
      w[i + wordShift] = v << bitShift;
    } else {
      w[i + wordShift] = v;
    }
  }
  std::fill(w, w + wordShift, 0u);
  // Only the spill word is dropped when empty; leading zero words of a stay.
  if (w[a.Used - 1] == 0) --a.Used;
}

void BigNatShl1(BigNat& a) {
  if (a.Used == 0) return;
  const uint32_t top = a.Words[a.Used - 1] >> 31;
  uint32_t carry = 0;
  for (int32_t i = 0; i < a.Used; ++i) {
    const uint32_t v = a.Words[i];
    a.Words[i] = (v << 1) | carry;
    carry = v >> 31;
  }
  if (top != 0) {
    BigNatSetSize(a, a.Used + 1);
    a.Words[a.Used - 1] = 1;
  }
}

void BigNatShr(BigNat& a, int32_t n) {
  if (n < 0) {
    BigNatShl(a, n == INT32_MIN ? INT32_MAX : -n);
    return;
  }
  if (n == 0 || a.Used == 0) return;
  if (n >= a.Used * 32 || n / 32 >= a.Used) {
    a.Used = 0;
    return;
  }
  const int32_t wordShift = n / 32;
  const int bitShift = n % 32;
  uint32_t* w = a.Words;
  const int32_t used = a.Used;
  // Runs upwards because sources lie at or above their targets. For n = 36, word 0 becomes w[1] >>
  // 4 | w[2] << 28.
  for (int32_t i = 0; i < used - wordShift; ++i) {
    uint32_t v = w[i + wordShift] >> bitShift;
    if (bitShift != 0 && i + wordShift + 1 < used) v |= w[i + wordShift + 1] << (32 - bitShift);
    w[i] = v;
  }
  std::fill(w + used - wordShift, w + used, 0u);
}

// {0, 1} becomes {0x80000000, 0} with Used still 2, so normalise before tests that rely on Used.
void BigNatShr1(BigNat& a) {
  for (int32_t i = 0; i < a.Used; ++i) {
    uint32_t v = a.Words[i] >> 1;
    if (i + 1 < a.Used) v |= a.Words[i + 1] << 31;
    a.Words[i] = v;
  }
}

}  // namespace lockleaf::pubkey
