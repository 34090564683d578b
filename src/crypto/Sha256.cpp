// SHA-256 (FIPS 180-4): the hasher, the portable compression and the choice
// between it and the SHA extensions' one.
#include "crypto/Sha256.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "crypto/Hex.h"
#include "crypto/Sha256Kernels.h"
#include "crypto/Wipe.h"

namespace lockleaf::crypto {

namespace sha256 {
namespace {

// Computes SHA-256 in pieces, with a compression kernel chosen once for the process unless the
// caller gives one. Sha256Hasher sends input through block_ to the kernel, which updates h_. Final
// pads, reads the digest out of h_ and resets, so the same object can start another message. The
// one-call hash and the file digest both go through this class.
void CompressPortable(std::span<std::uint32_t, 8> h, std::span<const std::uint8_t> blocks) noexcept {
  // The size must be a multiple of 64, since each pass reads a full block; an empty span leaves h
  // unchanged.
  for (std::size_t at = 0; at < blocks.size(); at += 64) {
    const std::uint8_t* p = blocks.data() + at;
    std::uint32_t w[64];
    for (int i = 0; i < 16; ++i)
      w[i] = std::uint32_t(p[4 * i]) << 24 | std::uint32_t(p[4 * i + 1]) << 16 | std::uint32_t(p[4 * i + 2]) << 8 |
             p[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = std::rotr(w[i - 15], 7) ^ std::rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = std::rotr(w[i - 2], 17) ^ std::rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t t1 = hh + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) + ((e & f) ^ (~e & g)) +
                               kRoundConstants[i] + w[i];
      const std::uint32_t t2 =
          (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      hh = g;
      g = f;
      f = e;
      // Must come before d = c, because it needs the old d.
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }
}

constexpr Kernel kPortable = {"portable", CompressPortable};

}  // namespace

const Kernel& PortableKernel() noexcept { return kPortable; }

const Kernel& DefaultKernel() noexcept {
  // Set on the first call only; changing the environment variable later has no effect.
  static const Kernel* const chosen = [] {
    const char* off = std::getenv("LOCKLEAF_NO_SHANI");
    // Unset, empty and "0" keep the SHA extensions in use; another value, such as "1", turns them
    // off.
    const bool disabled = off != nullptr && off[0] != '\0' && std::strcmp(off, "0") != 0;
    const Kernel* ni = disabled ? nullptr : ShaNiKernel();
    return ni != nullptr ? ni : &kPortable;
  }();
  return *chosen;
}

}  // namespace sha256

Sha256Hasher::~Sha256Hasher() {
  block_.Wipe();
  SecureWipe(h_.data(), sizeof h_);
}

void Sha256Hasher::Reset() noexcept {
  h_ = {0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u};
  block_.Wipe();
}

void Sha256Hasher::Update(std::span<const std::uint8_t> bytes) noexcept {
  block_.Update(bytes, [this](const std::uint8_t* p, std::size_t blocks) noexcept {
    kernel_->compress(h_, std::span(p, blocks * 64));
  });
}

Sha256Digest Sha256Hasher::Final() noexcept {
  block_.Pad([this](const std::uint8_t* p, std::size_t) noexcept { kernel_->compress(h_, std::span(p, 64)); });
  Sha256Digest out;
  // Big-endian output: i = 1, j = 2 shifts h_[1] right by 8 and fills out[6].
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = std::uint8_t(h_[i] >> (24 - 8 * j));
  // Overwrites h_, so it has to follow the copy into out.
  Reset();
  return out;
}

Sha256Digest Sha256(std::span<const std::uint8_t> bytes) noexcept {
  Sha256Hasher h;
  h.Update(bytes);
  return h.Final();
}

std::string Sha256FileHex(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  Sha256Hasher h;
  std::vector<char> buf(1 << 16);
  while (in) {
    in.read(buf.data(), std::streamsize(buf.size()));
    // The last read is usually short and sets the fail state, yet its bytes count: a 70000-byte
    // file gives 65536, then 4464, and the loop ends.
    const auto n = in.gcount();
    if (n > 0) h.Update(std::span(reinterpret_cast<const std::uint8_t*>(buf.data()), std::size_t(n)));
  }
  // Reaching the end of the file also sets the fail bit, so only bad() tells a read error from a
  // normal finish.
  if (in.bad()) throw std::runtime_error("cannot read " + file.string());
  const auto d = h.Final();
  return HexLower(d);
}

}  // namespace lockleaf::crypto
