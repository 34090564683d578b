// AES with the processor's AES instructions, chosen at run time. Every function
// that uses them carries its own target attribute, so the rest of the program
// stays runnable on processors without them.
#include <cstring>

#include "crypto/AesKernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#define LOCKLEAF_AESNI __attribute__((target("aes,sse4.1")))

namespace lockleaf::crypto::aes {

namespace {

template <int R>
LOCKLEAF_AESNI inline void LoadKeys(const std::uint32_t* words, __m128i* k) {
#pragma GCC unroll 16
  for (int i = 0; i <= R; ++i) k[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(words + 4 * i));
}

template <int R>
LOCKLEAF_AESNI inline __m128i Enc(__m128i x, const __m128i* k) {
  x = _mm_xor_si128(x, k[0]);
#pragma GCC unroll 16
  for (int r = 1; r < R; ++r) x = _mm_aesenc_si128(x, k[r]);
  return _mm_aesenclast_si128(x, k[R]);
}

template <int R>
LOCKLEAF_AESNI inline __m128i Dec(__m128i x, const __m128i* k) {
  x = _mm_xor_si128(x, k[R]);
#pragma GCC unroll 16
  for (int r = R - 1; r > 0; --r) x = _mm_aesdec_si128(x, k[r]);
  return _mm_aesdeclast_si128(x, k[0]);
}

inline __m128i LoadU(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void StoreU(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

template <int R>
LOCKLEAF_AESNI void EncryptBlockR(const Schedule& s, const std::uint8_t* in, std::uint8_t* out) {
  __m128i k[R + 1];
  LoadKeys<R>(s.enc, k);
  StoreU(out, Enc<R>(LoadU(in), k));
}

template <int R>
LOCKLEAF_AESNI void DecryptBlockR(const Schedule& s, const std::uint8_t* in, std::uint8_t* out) {
  __m128i k[R + 1];
  LoadKeys<R>(s.dec, k);
  StoreU(out, Dec<R>(LoadU(in), k));
}

template <int R>
LOCKLEAF_AESNI void EncryptCbcR(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                                std::size_t blocks) {
  __m128i k[R + 1];
  LoadKeys<R>(s.enc, k);
  __m128i c = LoadU(chain);
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    // The first round key is folded into the plain block off the chain's path.
    __m128i x = _mm_xor_si128(c, _mm_xor_si128(LoadU(in), k[0]));
#pragma GCC unroll 16
    for (int r = 1; r < R; ++r) x = _mm_aesenc_si128(x, k[r]);
    c = _mm_aesenclast_si128(x, k[R]);
    StoreU(out, c);
  }
  StoreU(chain, c);
}

template <int R>
LOCKLEAF_AESNI void DecryptCbcR(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                                std::size_t blocks) {
  __m128i k[R + 1];
  LoadKeys<R>(s.dec, k);
  __m128i prev = LoadU(chain);
  constexpr int W = 8;
  for (; blocks >= W; blocks -= W, in += 16 * W, out += 16 * W) {
    __m128i c[W], x[W];
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) {
      c[j] = LoadU(in + 16 * j);
      x[j] = _mm_xor_si128(c[j], k[R]);
    }
#pragma GCC unroll 16
    for (int r = R - 1; r > 0; --r) {
#pragma GCC unroll 8
      for (int j = 0; j < W; ++j) x[j] = _mm_aesdec_si128(x[j], k[r]);
    }
#pragma GCC unroll 8
    for (int j = 0; j < W; ++j) {
      x[j] = _mm_aesdeclast_si128(x[j], k[0]);
      StoreU(out + 16 * j, _mm_xor_si128(x[j], j == 0 ? prev : c[j - 1]));
    }
    prev = c[W - 1];
  }
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    const __m128i c = LoadU(in);
    StoreU(out, _mm_xor_si128(Dec<R>(c, k), prev));
    prev = c;
  }
  StoreU(chain, prev);
}

template <int R>
LOCKLEAF_AESNI void EncryptCfb8R(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t n) {
  __m128i k[R + 1];
  LoadKeys<R>(s.enc, k);
  // The loop carries s = chaining value XOR first round key, so that the only
  // work between two block encryptions is one byte shift. The new state is
  // built from the shifted chaining value XOR the round key shifted by one byte
  // (q), and the new byte XOR the key's last byte (p, folded into the last round).
  const __m128i p = _mm_srli_si128(k[0], 15);
  const __m128i q = _mm_slli_si128(k[0], 1);
  const __m128i lastP = _mm_xor_si128(k[R], p);
  __m128i cv = LoadU(chain);
  __m128i st = _mm_xor_si128(cv, k[0]);
  for (std::size_t i = 0; i < n; ++i) {
    const __m128i last = _mm_xor_si128(lastP, _mm_cvtsi32_si128(in[i]));
    __m128i x = st;
#pragma GCC unroll 16
    for (int r = 1; r < R; ++r) x = _mm_aesenc_si128(x, k[r]);
    x = _mm_aesenclast_si128(x, last);  // keystream ^ plain byte ^ p
    st = _mm_alignr_epi8(x, _mm_xor_si128(cv, q), 1);
    const __m128i o = _mm_xor_si128(x, p);
    out[i] = std::uint8_t(_mm_cvtsi128_si32(o));
    cv = _mm_alignr_epi8(o, cv, 1);
  }
  StoreU(chain, cv);
}

template <int R>
LOCKLEAF_AESNI void DecryptCfb8R(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t n) {
  // Every input block is a window of the ciphertext, known in advance: eight
  // windows are encrypted at once. The ciphertext is copied behind the chaining
  // value first, which also makes in-place decryption safe.
  __m128i k[R + 1];
  LoadKeys<R>(s.enc, k);
  constexpr std::size_t kChunk = 4096;
  alignas(16) std::uint8_t buf[16 + kChunk];
  std::memcpy(buf, chain, 16);
  constexpr int W = 8;
  while (n > 0) {
    const std::size_t m = n < kChunk ? n : kChunk;
    std::memcpy(buf + 16, in, m);
    std::size_t j = 0;
    for (; j + W <= m; j += W) {
      __m128i x[W];
#pragma GCC unroll 8
      for (int t = 0; t < W; ++t) x[t] = _mm_xor_si128(LoadU(buf + j + std::size_t(t)), k[0]);
#pragma GCC unroll 16
      for (int r = 1; r < R; ++r) {
#pragma GCC unroll 8
        for (int t = 0; t < W; ++t) x[t] = _mm_aesenc_si128(x[t], k[r]);
      }
#pragma GCC unroll 8
      for (int t = 0; t < W; ++t) {
        x[t] = _mm_aesenclast_si128(x[t], k[R]);
        out[j + std::size_t(t)] = std::uint8_t(buf[16 + j + std::size_t(t)] ^ std::uint8_t(_mm_cvtsi128_si32(x[t])));
      }
    }
    for (; j < m; ++j) {
      const __m128i x = Enc<R>(LoadU(buf + j), k);
      out[j] = std::uint8_t(buf[16 + j] ^ std::uint8_t(_mm_cvtsi128_si32(x)));
    }
    std::memmove(buf, buf + m, 16);
    in += m;
    out += m;
    n -= m;
  }
  std::memcpy(chain, buf, 16);
}

#define LOCKLEAF_BY_ROUNDS(Name, ...)      \
  switch (s.rounds) {                      \
    case 10:                               \
      return Name<10>(s, __VA_ARGS__);     \
    case 12:                               \
      return Name<12>(s, __VA_ARGS__);     \
    default:                               \
      return Name<14>(s, __VA_ARGS__);     \
  }

void EncryptBlock(const Schedule& s, const std::uint8_t* in, std::uint8_t* out) {
  LOCKLEAF_BY_ROUNDS(EncryptBlockR, in, out)
}
void DecryptBlock(const Schedule& s, const std::uint8_t* in, std::uint8_t* out) {
  LOCKLEAF_BY_ROUNDS(DecryptBlockR, in, out)
}
void EncryptCbc(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t b) {
  LOCKLEAF_BY_ROUNDS(EncryptCbcR, chain, in, out, b)
}
void DecryptCbc(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t b) {
  LOCKLEAF_BY_ROUNDS(DecryptCbcR, chain, in, out, b)
}
void EncryptCfb8(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  LOCKLEAF_BY_ROUNDS(EncryptCfb8R, chain, in, out, n)
}
void DecryptCfb8(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  LOCKLEAF_BY_ROUNDS(DecryptCfb8R, chain, in, out, n)
}

#undef LOCKLEAF_BY_ROUNDS

constexpr Kernels kAesNi = {"aes-ni", EncryptBlock, DecryptBlock, EncryptCbc, DecryptCbc, EncryptCfb8, DecryptCfb8};

}  // namespace

const Kernels* AesNiKernels() noexcept {
  static const bool present = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
  return present ? &kAesNi : nullptr;
}

}  // namespace lockleaf::crypto::aes

#else

namespace lockleaf::crypto::aes {
const Kernels* AesNiKernels() noexcept { return nullptr; }
}  // namespace lockleaf::crypto::aes

#endif
