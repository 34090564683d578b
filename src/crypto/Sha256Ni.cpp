// SHA-256 compression with the processor's SHA extensions, chosen at run time.
// Only the functions here carry the target attribute, so the rest of the
// program stays runnable on processors without them.
#include "crypto/Sha256Kernels.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>

#define LOCKLEAF_SHANI __attribute__((target("sha,ssse3")))

namespace lockleaf::crypto::sha256 {

namespace {

LOCKLEAF_SHANI inline __m128i LoadU(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// The rounds instruction keeps the working variables as two halves, {a,b,e,f}
// and {c,d,g,h}, highest lane first; the chaining value is a..h in memory.
LOCKLEAF_SHANI void CompressShaNi(std::span<std::uint32_t, 8> state, std::span<const std::uint8_t> blocks) noexcept {
  const __m128i bigEndianWords = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  const __m128i abcd = LoadU(state.data()), efgh = LoadU(state.data() + 4);
  __m128i abef = _mm_shuffle_epi32(_mm_unpacklo_epi64(efgh, abcd), 0xB1);
  __m128i cdgh = _mm_shuffle_epi32(_mm_unpackhi_epi64(efgh, abcd), 0xB1);

  for (std::size_t at = 0; at < blocks.size(); at += 64) {
    const std::uint8_t* p = blocks.data() + at;
    const __m128i abefIn = abef, cdghIn = cdgh;
    // Four message words per entry; m[i % 4] holds words 4i..4i+3.
    __m128i m[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) m[i] = _mm_shuffle_epi8(LoadU(p + 16 * i), bigEndianWords);
#pragma GCC unroll 16
    for (int i = 0; i < 16; ++i) {
      if (i >= 4) {
        // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16] for t = 4i..4i+3.
        const __m128i partial = _mm_add_epi32(_mm_sha256msg1_epu32(m[i & 3], m[(i + 1) & 3]),
                                              _mm_alignr_epi8(m[(i + 3) & 3], m[(i + 2) & 3], 4));
        m[i & 3] = _mm_sha256msg2_epu32(partial, m[(i + 3) & 3]);
      }
      const __m128i wk = _mm_add_epi32(m[i & 3], LoadU(kRoundConstants + 4 * i));
      // Two rounds turn {a,b,e,f} into the next {c,d,g,h}: the halves swap roles.
      cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
      abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
    }
    abef = _mm_add_epi32(abef, abefIn);
    cdgh = _mm_add_epi32(cdgh, cdghIn);
  }

  const __m128i efab = _mm_shuffle_epi32(abef, 0xB1), ghcd = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data()), _mm_unpackhi_epi64(efab, ghcd));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state.data() + 4), _mm_unpacklo_epi64(efab, ghcd));
}

bool ProcessorHasShaNi() noexcept {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_SSSE3) == 0) return false;
  if (__get_cpuid_max(0, nullptr) < 7) return false;
  __cpuid_count(7, 0, a, b, c, d);
  return (b & bit_SHA) != 0;
}

constexpr Kernel kShaNi = {"sha-ni", CompressShaNi};

}  // namespace

const Kernel* ShaNiKernel() noexcept {
  static const bool present = ProcessorHasShaNi();
  return present ? &kShaNi : nullptr;
}

}  // namespace lockleaf::crypto::sha256

#else

namespace lockleaf::crypto::sha256 {
const Kernel* ShaNiKernel() noexcept { return nullptr; }
}  // namespace lockleaf::crypto::sha256

#endif
