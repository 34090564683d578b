// SHA-512 compression, padding and 128-bit length encoding.
#include "crypto/Sha512.h"

#include <bit>
#include <cstring>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {

namespace {
// Turns a message into a digest by folding 128-byte blocks into eight 64-bit words. Init loads
// those words through Start, Update feeds block_, which calls back with whole blocks for Compress,
// and Final pads, writes the words out and wipes the object. The calls must come in that order,
// Update may be repeated, and a new message needs Init again. Table kK supplies one constant to
// each of the 80 rounds.
constexpr std::uint64_t kK[80] = {
    0x428a2f98d728ae22ull, 0x7137449123ef65cdull, 0xb5c0fbcfec4d3b2full, 0xe9b5dba58189dbbcull, 0x3956c25bf348b538ull,
    0x59f111f1b605d019ull, 0x923f82a4af194f9bull, 0xab1c5ed5da6d8118ull, 0xd807aa98a3030242ull, 0x12835b0145706fbeull,
    0x243185be4ee4b28cull, 0x550c7dc3d5ffb4e2ull, 0x72be5d74f27b896full, 0x80deb1fe3b1696b1ull, 0x9bdc06a725c71235ull,
    0xc19bf174cf692694ull, 0xe49b69c19ef14ad2ull, 0xefbe4786384f25e3ull, 0x0fc19dc68b8cd5b5ull, 0x240ca1cc77ac9c65ull,
    0x2de92c6f592b0275ull, 0x4a7484aa6ea6e483ull, 0x5cb0a9dcbd41fbd4ull, 0x76f988da831153b5ull, 0x983e5152ee66dfabull,
    0xa831c66d2db43210ull, 0xb00327c898fb213full, 0xbf597fc7beef0ee4ull, 0xc6e00bf33da88fc2ull, 0xd5a79147930aa725ull,
    0x06ca6351e003826full, 0x142929670a0e6e70ull, 0x27b70a8546d22ffcull, 0x2e1b21385c26c926ull, 0x4d2c6dfc5ac42aedull,
    0x53380d139d95b3dfull, 0x650a73548baf63deull, 0x766a0abb3c77b2a8ull, 0x81c2c92e47edaee6ull, 0x92722c851482353bull,
    0xa2bfe8a14cf10364ull, 0xa81a664bbc423001ull, 0xc24b8b70d0f89791ull, 0xc76c51a30654be30ull, 0xd192e819d6ef5218ull,
    0xd69906245565a910ull, 0xf40e35855771202aull, 0x106aa07032bbd1b8ull, 0x19a4c116b8d2d0c8ull, 0x1e376c085141ab53ull,
    0x2748774cdf8eeb99ull, 0x34b0bcb5e19b48a8ull, 0x391c0cb3c5c95a63ull, 0x4ed8aa4ae3418acbull, 0x5b9cca4f7763e373ull,
    0x682e6ff3d6b2b8a3ull, 0x748f82ee5defb2fcull, 0x78a5636f43172f60ull, 0x84c87814a1f0ab72ull, 0x8cc702081a6439ecull,
    0x90befffa23631e28ull, 0xa4506cebde82bde9ull, 0xbef9a3f7b2c67915ull, 0xc67178f2e372532bull, 0xca273eceea26619cull,
    0xd186b8c721c0c207ull, 0xeada7dd6cde0eb1eull, 0xf57d4f7fee6ed178ull, 0x06f067aa72176fbaull, 0x0a637dc5a2c898a6ull,
    0x113f9804bef90daeull, 0x1b710b35131c471bull, 0x28db77f523047d84ull, 0x32caab7b40c72493ull, 0x3c9ebe0a15c9bebcull,
    0x431d67c49c100d4cull, 0x4cc5d4becb3e42b6ull, 0x597f299cfc657e2aull, 0x5fcb6fab3ad6faecull, 0x6c44198c4a475817ull};

// Reads big-endian, so the first byte lands in the top bits on any host. Bytes 00 00 00 00 00 00
// 01 02 give 258.
std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}
void Store64(std::uint8_t* p, std::uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = std::uint8_t(v);
    v >>= 8;
  }
}
}  // namespace

void TSha512::Init() {
  Start({0x6a09e667f3bcc908ull, 0xbb67ae8584caa73bull, 0x3c6ef372fe94f82bull, 0xa54ff53a5f1d36f1ull,
         0x510e527fade682d1ull, 0x9b05688c2b3e6c1full, 0x1f83d9abfb41bd6bull, 0x5be0cd19137e2179ull});
}

void TSha512Base::Start(const std::array<std::uint64_t, 8>& initial) {
  // Wipe clears h_ and initialized_, so it must run before they are set.
  Wipe();
  h_ = initial;
  initialized_ = true;
}

void TSha512Base::WipeState() noexcept {
  block_.Wipe();
  SecureWipe(h_.data(), sizeof h_);
  initialized_ = false;
}

void TSha512Base::Compress(const std::uint8_t* block) noexcept {
  std::uint64_t w[80];
  for (int i = 0; i < 16; ++i) w[i] = Load64(block + 8 * i);
  // Each new word mixes four earlier ones: w[16] uses w[0], w[1], w[9] and w[14]. Sums wrap modulo
  // 2^64, as the algorithm requires.
  for (int i = 16; i < 80; ++i) {
    const std::uint64_t s0 = std::rotr(w[i - 15], 1) ^ std::rotr(w[i - 15], 8) ^ (w[i - 15] >> 7);
    const std::uint64_t s1 = std::rotr(w[i - 2], 19) ^ std::rotr(w[i - 2], 61) ^ (w[i - 2] >> 6);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint64_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4], f = h_[5], g = h_[6], h = h_[7];
  for (int i = 0; i < 80; ++i) {
    const std::uint64_t S1 = std::rotr(e, 14) ^ std::rotr(e, 18) ^ std::rotr(e, 41);
    // Takes the bit of f where e is 1 and the bit of g where e is 0.
    const std::uint64_t ch = (e & f) ^ (~e & g);
    const std::uint64_t t1 = h + S1 + ch + kK[i] + w[i];
    const std::uint64_t S0 = std::rotr(a, 28) ^ std::rotr(a, 34) ^ std::rotr(a, 39);
    // Each bit is the majority of the three: 1, 0, 1 gives 0 ^ 1 ^ 0 = 1.
    const std::uint64_t maj = (a & b) ^ (a & c) ^ (b & c);
    const std::uint64_t t2 = S0 + maj;
    // Going from h down to a lets each variable read its neighbour before that is overwritten; e
    // needs the old d.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h_[0] += a;
  h_[1] += b;
  h_[2] += c;
  h_[3] += d;
  h_[4] += e;
  h_[5] += f;
  h_[6] += g;
  h_[7] += h;
  // The schedule holds the message block itself and words derived from it.
  SecureWipe(w, sizeof w);
}

void TSha512Base::Update(std::span<const std::uint8_t> bytes) {
  CheckInitialized();
  block_.Update(bytes, [this](const std::uint8_t* p, std::size_t blocks) noexcept {
    for (; blocks > 0; --blocks, p += 128) Compress(p);
  });
}

void TSha512Base::Final(std::span<std::uint8_t> digest) {
  CheckInitialized();
  const std::size_t outBytes = std::size_t(HashSize() / 8);
  // Tested before padding, so a throw leaves the running hash unchanged and Final can be retried
  // with a larger buffer.
  if (digest.size() < outBytes) throw EHash("Digest buffer too small");
  // The callback ignores the block count and compresses exactly one block per call.
  block_.Pad([this](const std::uint8_t* p, std::size_t) noexcept { Compress(p); });
  std::uint8_t full[64];
  for (int i = 0; i < 8; ++i) Store64(full + 8 * i, h_[i]);
  // Copies only the leading bytes: a HashSize of 384 bits would keep 48 of the 64.
  std::memcpy(digest.data(), full, outBytes);
  SecureWipe(full, sizeof full);
  Wipe();
}

}  // namespace lockleaf::crypto
