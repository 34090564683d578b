// The random source of the public-key layer: one 32-bit draw, injected so that
// tests and benchmarks can repeat a key generation, and the draws built on it.
#pragma once

#include <cstdint>

#include "pubkey/BigNat.h"

namespace lockleaf::pubkey {

class RandomSource {
 public:
  virtual ~RandomSource();
  virtual uint32_t RandomWord32() = 0;
};

// The operating system's secure generator (getrandom). A failing draw throws
// std::system_error; it never returns a weak value.
class OsRandom final : public RandomSource {
 public:
  uint32_t RandomWord32() override;
};

// Deterministic stream from a 64-bit seed, for tests and benchmarks only.
class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(uint64_t seed) noexcept;
  uint32_t RandomWord32() override;

 private:
  uint64_t state_[4];
};

// 0 when n <= 1 (no word drawn), else RandomWord32() mod n.
uint32_t RandomUniform(RandomSource& source, uint32_t n);
// The four bytes of one word folded by xor.
uint8_t RandomByte(RandomSource& source);
uint8_t RandomNonZeroByte(RandomSource& source);
// a := n fresh words, word 0 first, then normalised.
void BigNatRandom(RandomSource& source, BigNat& a, int32_t n);

}  // namespace lockleaf::pubkey
