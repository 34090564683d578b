// The AES block code behind TRijndael: a key schedule and the bulk mode loops,
// in a portable table-driven form and, where the processor has it, AES-NI.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lockleaf::crypto::aes {

// Round keys as 32-bit column words, byte 0 of the column in the low bits, so
// that their memory image is the FIPS-197 byte order on little-endian hosts.
struct Schedule {
  int rounds = 0;                      // 10, 12 or 14; 0 when wiped
  alignas(16) std::uint32_t enc[60]{};  // (rounds + 1) * 4 words
  alignas(16) std::uint32_t dec[60]{};  // same order, InvMixColumns on rounds 1..rounds-1
};

// keyBytes is 16, 24 or 32.
void ExpandKey(Schedule& s, const std::uint8_t* key, int keyBytes) noexcept;

struct Kernels {
  const char* name;
  void (*encryptBlock)(const Schedule&, const std::uint8_t* in, std::uint8_t* out);
  void (*decryptBlock)(const Schedule&, const std::uint8_t* in, std::uint8_t* out);
  // Whole blocks only; chain is updated. in and out may be the same memory.
  void (*encryptCbc)(const Schedule&, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
  void (*decryptCbc)(const Schedule&, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
  // Byte by byte; chain is updated. in and out may be the same memory.
  void (*encryptCfb8)(const Schedule&, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t n);
  void (*decryptCfb8)(const Schedule&, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t n);
};

const Kernels& PortableKernels() noexcept;
// nullptr when the processor has no AES-NI (or the build has no such code).
const Kernels* AesNiKernels() noexcept;
// AES-NI when present and not switched off by LOCKLEAF_NO_AESNI=1; else portable.
const Kernels& DefaultKernels() noexcept;

}  // namespace lockleaf::crypto::aes
