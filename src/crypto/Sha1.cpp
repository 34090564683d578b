// SHA-1 compression, padding and length encoding.
#include "crypto/Sha1.h"

#include <bit>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {

namespace {
// Computes SHA-1 over a message that arrives in pieces. Update passes bytes through block_, which
// hands 64-byte blocks to Compress, and Compress folds them into h_. Final pads, writes h_
// big-endian and wipes the object, so each message needs its own Init.
std::uint32_t Load32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
void Store32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v >> 24);
  p[1] = std::uint8_t(v >> 16);
  p[2] = std::uint8_t(v >> 8);
  p[3] = std::uint8_t(v);
}
}  // namespace

void TSha1::Init() {
  Wipe();
  h_ = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  initialized_ = true;
}

void TSha1::Wipe() noexcept {
  block_.Wipe();
  SecureWipe(h_.data(), sizeof h_);
  initialized_ = false;
}

void TSha1::Compress(const std::uint8_t* block) noexcept {
  std::uint32_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = Load32(block + 4 * i);
  // Each later word mixes four earlier ones: w[16] comes from w[13], w[8], w[2] and w[0].
  for (int i = 16; i < 80; ++i) w[i] = std::rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
  std::uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
  for (int i = 0; i < 80; ++i) {
    std::uint32_t f, k;
    if (i < 20) {
      f = (b & c) | (~b & d);
      k = 0x5A827999u;
    } else if (i < 40) {
      f = b ^ c ^ d;
      k = 0x6ED9EBA1u;
    } else if (i < 60) {
      f = (b & c) | (b & d) | (c & d);
      k = 0x8F1BBCDCu;
    } else {
      f = b ^ c ^ d;
      k = 0xCA62C1D6u;
    }
    // The sum is meant to wrap modulo 2^32, hence the unsigned words.
    const std::uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = t;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  // The schedule starts with the message itself, which may be a pass phrase.
  SecureWipe(w, sizeof w);
}

void TSha1::Update(std::span<const std::uint8_t> bytes) {
  CheckInitialized();
  block_.Update(bytes, [this](const std::uint8_t* p, std::size_t blocks) noexcept {
    for (; blocks > 0; --blocks, p += 64) Compress(p);
  });
}

void TSha1::Final(std::span<std::uint8_t> digest) {
  CheckInitialized();
  // Checked before padding, so a buffer under 20 bytes leaves the hash state as it was.
  if (digest.size() < kHashSize / 8) throw EHash("Digest buffer too small");
  block_.Pad([this](const std::uint8_t* p, std::size_t) noexcept { Compress(p); });
  for (int i = 0; i < 5; ++i) Store32(digest.data() + 4 * i, h_[i]);
  Wipe();
}

}  // namespace lockleaf::crypto
