// Random draws of the public-key layer: the operating system's generator, a
// seeded stream for repeatable runs, and the draws derived from one 32-bit word.
#include "pubkey/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace lockleaf::pubkey {

// Supplies random 32-bit words from two interchangeable sources and derives smaller or larger
// draws from them. The derived draws take the source by reference and use nothing but
// RandomWord32, so a seeded source makes them repeatable. Changing how many words a draw takes, or
// their order, changes everything a given seed produces afterwards.
RandomSource::~RandomSource() = default;

uint32_t OsRandom::RandomWord32() {
  uint32_t word = 0;
  auto* bytes = reinterpret_cast<unsigned char*>(&word);
  size_t got = 0;
  // getrandom may deliver fewer bytes than asked for, so the loop continues behind those already
  // received; an interrupted call (EINTR) is simply repeated.
  while (got < sizeof word) {
    const ssize_t n = ::getrandom(bytes + got, sizeof word - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "secure random generator failed");
    }
    got += static_cast<size_t>(n);
  }
  return word;
}

namespace {

uint64_t SplitMix(uint64_t& x) noexcept {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) noexcept { return (x << k) | (x >> (64 - k)); }

}  // namespace

SeededRandom::SeededRandom(uint64_t seed) noexcept {
  // SplitMix advances seed through its reference, so each state word comes from a later step of
  // the same sequence.
  for (auto& s : state_) s = SplitMix(seed);
}

// xoshiro256**: fast and well distributed; not for secrets.
uint32_t SeededRandom::RandomWord32() {
  const uint64_t result = Rotl(state_[1] * 5, 7) * 9;
  const uint64_t t = state_[1] << 17;
  state_[2] ^= state_[0];
  state_[3] ^= state_[1];
  state_[1] ^= state_[2];
  state_[0] ^= state_[3];
  state_[2] ^= t;
  state_[3] = Rotl(state_[3], 45);
  return static_cast<uint32_t>(result >> 32);
}

uint32_t RandomUniform(RandomSource& source, uint32_t n) {
  if (n <= 1) return 0;
  return source.RandomWord32() % n;
}

uint8_t RandomByte(RandomSource& source) {
  const uint32_t w = source.RandomWord32();
  // The cast keeps the low byte of the xor, so 0x01020304 gives 0x01 ^ 0x02 ^ 0x03 ^ 0x04 = 0x04.
  return static_cast<uint8_t>(w ^ (w >> 8) ^ (w >> 16) ^ (w >> 24));
}

uint8_t RandomNonZeroByte(RandomSource& source) {
  for (;;) {
    const uint8_t b = RandomByte(source);
    if (b != 0) return b;
  }
}

void BigNatRandom(RandomSource& source, BigNat& a, int32_t n) {
  BigNatSetSize(a, n);
  for (int32_t i = 0; i < n; ++i) a.Words[i] = source.RandomWord32();
  BigNatNormalise(a);
}

}  // namespace lockleaf::pubkey
