// MD5 (RFC 1321). The compression is written out step by step: MD5 is bound by
// the latency of its chain of additions, so every step keeps that chain short
// (G is computed as a sum of two disjoint masks, off the critical path).
#include "crypto/Md5.h"

#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <memory>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {

namespace {

// Hashes a byte stream or a whole file to a 16-byte digest. Update hands input to block_, which
// gathers it into 64-byte blocks and calls back into CompressBlocks to fold them into h_. Final
// has block_ add the padding and length, writes out h_ and resets the object. HashFile drives the
// same Update with chunks read from disk; Md5OfFile ignores its result, while Md5OfFileChecked
// turns a failure into nullopt and so can tell an unreadable file from an empty one.
inline std::uint32_t Load32Le(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// Takes the bits of c where b is 1 and those of d where b is 0, without needing ~b: for b = 1100,
// c = 1010, d = 0110 the result is 1010. xk arrives as message word plus step constant.
template <int S>
inline void StepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xk) {
  a += xk + (d ^ (b & (c ^ d)));
  a = std::rotl(a, S) + b;
}
// Takes the bits of b where d is 1 and those of c where d is 0. The two masks share no set bit, so
// adding them one after the other equals adding their OR.
template <int S>
inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xk) {
  a += xk + (~d & c);
  a += d & b;
  a = std::rotl(a, S) + b;
}
template <int S>
inline void StepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xk) {
  a += xk + (b ^ c ^ d);
  a = std::rotl(a, S) + b;
}
template <int S>
inline void StepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xk) {
  a += xk + (c ^ (b | ~d));
  a = std::rotl(a, S) + b;
}

// Expects 64 * blocks readable bytes at p, with no alignment needed as words are loaded bytewise.
// The state stays in a to d between blocks and goes back to h once at the end; zero blocks leave h
// unchanged.
void CompressBlocks(std::uint32_t* h, const std::uint8_t* p, std::size_t blocks) noexcept {
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (; blocks > 0; --blocks, p += 64) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = Load32Le(p + 4 * i);
    const std::uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // The four words are not shifted after a step; the argument order rotates instead, so a, d, c
    // and b are updated in turn and the names line up again after four calls.
    StepF<7>(a, b, c, d, x[0] + 0xd76aa478u);
    StepF<12>(d, a, b, c, x[1] + 0xe8c7b756u);
    StepF<17>(c, d, a, b, x[2] + 0x242070dbu);
    StepF<22>(b, c, d, a, x[3] + 0xc1bdceeeu);
    StepF<7>(a, b, c, d, x[4] + 0xf57c0fafu);
    StepF<12>(d, a, b, c, x[5] + 0x4787c62au);
    StepF<17>(c, d, a, b, x[6] + 0xa8304613u);
    StepF<22>(b, c, d, a, x[7] + 0xfd469501u);
    StepF<7>(a, b, c, d, x[8] + 0x698098d8u);
    StepF<12>(d, a, b, c, x[9] + 0x8b44f7afu);
    StepF<17>(c, d, a, b, x[10] + 0xffff5bb1u);
    StepF<22>(b, c, d, a, x[11] + 0x895cd7beu);
    StepF<7>(a, b, c, d, x[12] + 0x6b901122u);
    StepF<12>(d, a, b, c, x[13] + 0xfd987193u);
    StepF<17>(c, d, a, b, x[14] + 0xa679438eu);
    StepF<22>(b, c, d, a, x[15] + 0x49b40821u);

    // The word index now starts at 1 and advances by 5 modulo 16: 1, 6, 11, 0.
    StepG<5>(a, b, c, d, x[1] + 0xf61e2562u);
    StepG<9>(d, a, b, c, x[6] + 0xc040b340u);
    StepG<14>(c, d, a, b, x[11] + 0x265e5a51u);
    StepG<20>(b, c, d, a, x[0] + 0xe9b6c7aau);
    StepG<5>(a, b, c, d, x[5] + 0xd62f105du);
    StepG<9>(d, a, b, c, x[10] + 0x02441453u);
    StepG<14>(c, d, a, b, x[15] + 0xd8a1e681u);
    StepG<20>(b, c, d, a, x[4] + 0xe7d3fbc8u);
    StepG<5>(a, b, c, d, x[9] + 0x21e1cde6u);
    StepG<9>(d, a, b, c, x[14] + 0xc33707d6u);
    StepG<14>(c, d, a, b, x[3] + 0xf4d50d87u);
    StepG<20>(b, c, d, a, x[8] + 0x455a14edu);
    StepG<5>(a, b, c, d, x[13] + 0xa9e3e905u);
    StepG<9>(d, a, b, c, x[2] + 0xfcefa3f8u);
    StepG<14>(c, d, a, b, x[7] + 0x676f02d9u);
    StepG<20>(b, c, d, a, x[12] + 0x8d2a4c8au);

    // Starts at 5 and advances by 3 modulo 16: 5, 8, 11, 14, 1.
    StepH<4>(a, b, c, d, x[5] + 0xfffa3942u);
    StepH<11>(d, a, b, c, x[8] + 0x8771f681u);
    StepH<16>(c, d, a, b, x[11] + 0x6d9d6122u);
    StepH<23>(b, c, d, a, x[14] + 0xfde5380cu);
    StepH<4>(a, b, c, d, x[1] + 0xa4beea44u);
    StepH<11>(d, a, b, c, x[4] + 0x4bdecfa9u);
    StepH<16>(c, d, a, b, x[7] + 0xf6bb4b60u);
    StepH<23>(b, c, d, a, x[10] + 0xbebfbc70u);
    StepH<4>(a, b, c, d, x[13] + 0x289b7ec6u);
    StepH<11>(d, a, b, c, x[0] + 0xeaa127fau);
    StepH<16>(c, d, a, b, x[3] + 0xd4ef3085u);
    StepH<23>(b, c, d, a, x[6] + 0x04881d05u);
    StepH<4>(a, b, c, d, x[9] + 0xd9d4d039u);
    StepH<11>(d, a, b, c, x[12] + 0xe6db99e5u);
    StepH<16>(c, d, a, b, x[15] + 0x1fa27cf8u);
    StepH<23>(b, c, d, a, x[2] + 0xc4ac5665u);

    // Starts at 0 and advances by 7 modulo 16: 0, 7, 14, 5.
    StepI<6>(a, b, c, d, x[0] + 0xf4292244u);
    StepI<10>(d, a, b, c, x[7] + 0x432aff97u);
    StepI<15>(c, d, a, b, x[14] + 0xab9423a7u);
    StepI<21>(b, c, d, a, x[5] + 0xfc93a039u);
    StepI<6>(a, b, c, d, x[12] + 0x655b59c3u);
    StepI<10>(d, a, b, c, x[3] + 0x8f0ccc92u);
    StepI<15>(c, d, a, b, x[10] + 0xffeff47du);
    StepI<21>(b, c, d, a, x[1] + 0x85845dd1u);
    StepI<6>(a, b, c, d, x[8] + 0x6fa87e4fu);
    StepI<10>(d, a, b, c, x[15] + 0xfe2ce6e0u);
    StepI<15>(c, d, a, b, x[6] + 0xa3014314u);
    StepI<21>(b, c, d, a, x[13] + 0x4e0811a1u);
    StepI<6>(a, b, c, d, x[4] + 0xf7537e82u);
    StepI<10>(d, a, b, c, x[11] + 0xbd3af235u);
    StepI<15>(c, d, a, b, x[2] + 0x2ad7d2bbu);
    StepI<21>(b, c, d, a, x[9] + 0xeb86d391u);

    // Adding the state from before the block keeps the compression from being run backwards, since
    // the steps alone are invertible.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  h[0] = a;
  h[1] = b;
  h[2] = c;
  h[3] = d;
}

// Reads the file in large chunks into md5; false when it cannot be opened or a read fails.
bool HashFile(const std::filesystem::path& file, Md5& md5) noexcept {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  constexpr std::size_t kChunk = 1 << 17;  // stays in the processor's second-level cache
  // The function is noexcept, so a throwing allocation would end the program; a null buffer makes
  // it return false instead.
  std::unique_ptr<std::uint8_t[]> buf(new (std::nothrow) std::uint8_t[kChunk]);
  bool ok = buf != nullptr;
  while (ok) {
    const ssize_t n = ::read(fd, buf.get(), kChunk);
    if (n > 0) {
      md5.Update(std::span<const std::uint8_t>(buf.get(), std::size_t(n)));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // An interrupted read leaves ok true and is tried again; other errors end the loop.
      ok = false;
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

Md5::~Md5() {
  block_.Wipe();
  SecureWipe(h_.data(), sizeof h_);
}

void Md5::Reset() noexcept {
  h_ = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
  block_.Wipe();
}

void Md5::Update(std::span<const std::uint8_t> bytes) noexcept {
  block_.Update(bytes, [this](const std::uint8_t* p, std::size_t blocks) noexcept {
    CompressBlocks(h_.data(), p, blocks);
  });
}

Md5Digest Md5::Final() noexcept {
  // Pad passes one block per call, so its count can be ignored. It calls once with up to 55 bytes
  // pending and twice from 56, where the 0x80 leaves no room for the length.
  block_.Pad([this](const std::uint8_t* p, std::size_t) noexcept { CompressBlocks(h_.data(), p, 1); });
  Md5Digest out;
  // Low byte first: a word of 0x67452301 comes out as 01 23 45 67.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = std::uint8_t(h_[i] >> (8 * j));
  Reset();
  return out;
}

Md5Digest Md5OfFile(const std::filesystem::path& file) noexcept {
  Md5 md5;
  HashFile(file, md5);  // a failure leaves the digest of what was read
  return md5.Final();
}

std::optional<Md5Digest> Md5OfFileChecked(const std::filesystem::path& file) noexcept {
  Md5 md5;
  if (!HashFile(file, md5)) return std::nullopt;
  return md5.Final();
}

}  // namespace lockleaf::crypto
