// Word-array helpers shared by the BigNat operations (internal to the library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/Wipe.h"
#include "pubkey/BigNat.h"

namespace lockleaf::pubkey::detail {

inline void WipeWords(uint32_t* p, size_t n) noexcept { crypto::SecureWipe(p, n * sizeof(uint32_t)); }

// Scratch words that are wiped when released.
template <typename Word>
class WipedBuffer {
 public:
  explicit WipedBuffer(size_t n) : words_(n, 0) {}
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  ~WipedBuffer() { crypto::SecureWipe(words_.data(), words_.size() * sizeof(Word)); }
  Word* data() noexcept { return words_.data(); }
  const Word* data() const noexcept { return words_.data(); }
  size_t size() const noexcept { return words_.size(); }
  Word& operator[](size_t i) noexcept { return words_[i]; }

 private:
  std::vector<Word> words_;
};

// Compares two arrays of n words, most significant first: -1, 0, +1.
int CompareWords(const uint32_t* a, const uint32_t* b, int32_t n) noexcept;

// Number of words without the leading zero words.
inline int32_t ValueLength(const BigNat& a) noexcept {
  int32_t n = a.Used;
  while (n > 0 && a.Words[n - 1] == 0) --n;
  return n;
}

// Compares the values, whatever leading zero words either holds.
int CompareValues(const BigNat& a, const BigNat& b) noexcept;

inline bool IsValueZero(const BigNat& a) noexcept { return ValueLength(a) == 0; }

// Hands the words of a computed temporary to the result (old result words are wiped).
void TakeResult(BigNat& result, BigNat& temporary) noexcept;

// Quotient q (na - nb + 1 words) and remainder r (nb words) of a (na words) by
// b (nb words, top word non-zero, na >= nb). q may be null.
void DivideWords(const uint32_t* a, int32_t na, const uint32_t* b, int32_t nb, uint32_t* q,
                 uint32_t* r);

// Remainder of a (n words) by a single non-zero word.
uint32_t ModWord(const uint32_t* a, int32_t n, uint32_t d) noexcept;

}  // namespace lockleaf::pubkey::detail
