// Row primitive of the Montgomery kernels (internal): t[0..n) += a[0..n) * b,
// returning the carry limb. On x86-64 processors with the BMI2 and ADX
// extensions it runs two independent carry chains (ADOX and ADCX) beside MULX.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && defined(__GNUC__)
#define LOCKLEAF_HAVE_ADX_ROW 1
#endif

namespace lockleaf::pubkey::detail {

inline uint64_t AddMulRowPortable(uint64_t* t, const uint64_t* a, size_t n, uint64_t b) noexcept {
  using Wide = unsigned __int128;
  uint64_t carry = 0;
  for (size_t j = 0; j < n; ++j) {
    const Wide p = static_cast<Wide>(a[j]) * b + t[j] + carry;
    t[j] = static_cast<uint64_t>(p);
    carry = static_cast<uint64_t>(p >> 64);
  }
  return carry;
}

#ifdef LOCKLEAF_HAVE_ADX_ROW

// Per limb: hi:lo = a[j] * b; lo += previous hi (OF chain); lo += t[j] (CF chain).
// Only MOV, LEA, MULX, ADOX, ADCX and JRCXZ run between the first and the last
// addition, so both flags survive the loops. The last carry is hi + OF + CF,
// which cannot overflow because t + a b < 2^(64 (n + 1)).
#define LOCKLEAF_ROW_STEP(offset, hiOut, hiIn)        \
  "mulx " #offset "(%[a]), %%r10, %%" hiOut "\n\t"    \
  "adox %%" hiIn ", %%r10\n\t"                        \
  "adcx " #offset "(%[t]), %%r10\n\t"                 \
  "mov %%r10, " #offset "(%[t])\n\t"

inline uint64_t AddMulRowAdx(uint64_t* t, const uint64_t* a, size_t n, uint64_t b) noexcept {
  uint64_t carry;
  const size_t single = n & 3;
  const size_t quads = n >> 2;
  asm volatile(
      "xor %%r8d, %%r8d\n\t"  // previous hi = 0, CF = OF = 0
      "mov %[single], %%rcx\n\t"
      "jrcxz 2f\n\t"
      "1:\n\t"
      LOCKLEAF_ROW_STEP(0, "r9", "r8")
      "mov %%r9, %%r8\n\t"
      "lea 8(%[a]), %[a]\n\t"
      "lea 8(%[t]), %[t]\n\t"
      "lea -1(%%rcx), %%rcx\n\t"
      "jrcxz 2f\n\t"
      "jmp 1b\n\t"
      "2:\n\t"
      "mov %[quads], %%rcx\n\t"
      "jrcxz 4f\n\t"
      "3:\n\t"
      LOCKLEAF_ROW_STEP(0, "r9", "r8")
      LOCKLEAF_ROW_STEP(8, "r8", "r9")
      LOCKLEAF_ROW_STEP(16, "r9", "r8")
      LOCKLEAF_ROW_STEP(24, "r8", "r9")
      "lea 32(%[a]), %[a]\n\t"
      "lea 32(%[t]), %[t]\n\t"
      "lea -1(%%rcx), %%rcx\n\t"
      "jrcxz 4f\n\t"
      "jmp 3b\n\t"
      "4:\n\t"
      "mov $0, %%r9d\n\t"
      "adox %%r9, %%r8\n\t"
      "adcx %%r9, %%r8\n\t"
      "mov %%r8, %[carry]\n\t"
      : [carry] "=&r"(carry), [a] "+&r"(a), [t] "+&r"(t)
      : [single] "r"(single), [quads] "r"(quads), "d"(b)
      : "rcx", "r8", "r9", "r10", "cc", "memory");
  return carry;
}


// The same row for a length known when compiling, unrolled completely.
template <int L>
inline uint64_t AddMulRowFixed(uint64_t* t, const uint64_t* a, uint64_t b) noexcept {
  static_assert(L > 0);
  uint64_t carry;
  asm volatile(
      "xor %%r8d, %%r8d\n\t"
      ".if %c[odd]\n\t"
      LOCKLEAF_ROW_STEP(0, "r9", "r8")
      "mov %%r9, %%r8\n\t"
      ".endif\n\t"
      ".set lockleaf_row_k, 8*%c[odd]\n\t"
      ".rept %c[pairs]\n\t"
      "mulx lockleaf_row_k(%[a]), %%r10, %%r9\n\t"
      "adox %%r8, %%r10\n\t"
      "adcx lockleaf_row_k(%[t]), %%r10\n\t"
      "mov %%r10, lockleaf_row_k(%[t])\n\t"
      "mulx lockleaf_row_k+8(%[a]), %%r10, %%r8\n\t"
      "adox %%r9, %%r10\n\t"
      "adcx lockleaf_row_k+8(%[t]), %%r10\n\t"
      "mov %%r10, lockleaf_row_k+8(%[t])\n\t"
      ".set lockleaf_row_k, lockleaf_row_k+16\n\t"
      ".endr\n\t"
      "mov $0, %%r9d\n\t"
      "adox %%r9, %%r8\n\t"
      "adcx %%r9, %%r8\n\t"
      "mov %%r8, %[carry]\n\t"
      : [carry] "=&r"(carry)
      : [a] "r"(a), [t] "r"(t), "d"(b), [odd] "i"(L & 1), [pairs] "i"(L / 2)
      : "r8", "r9", "r10", "cc", "memory");
  return carry;
}

#undef LOCKLEAF_ROW_STEP

#endif

// True when the processor has MULX, ADOX and ADCX (asked once).
bool CpuHasMulxAdx() noexcept;

}  // namespace lockleaf::pubkey::detail
