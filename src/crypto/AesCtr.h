// AES in counter mode: a keystream cipher for files that only this program
// reads (crash-recovery drafts), on the project's own AES block code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "crypto/AesKernels.h"

namespace lockleaf::crypto {

// The counter block is the whole 16-byte initial block, incremented as one
// big-endian 128-bit number per block (the standard incrementing function).
// The same call encrypts and decrypts.
class AesCtr {
 public:
  static constexpr std::size_t kBlockBytes = 16;
  using CounterBlock = std::array<std::uint8_t, kBlockBytes>;

  // key is 16, 24 or 32 bytes, else std::invalid_argument.
  AesCtr(std::span<const std::uint8_t> key, const CounterBlock& initial);
  // Uses the given block code (tests compare the implementations).
  AesCtr(std::span<const std::uint8_t> key, const CounterBlock& initial, const aes::Kernels& kernels);
  ~AesCtr();
  AesCtr(const AesCtr&) = delete;
  AesCtr& operator=(const AesCtr&) = delete;

  // XORs the next in.size() keystream bytes onto in; out must be at least as
  // long (std::invalid_argument otherwise) and may be the same memory as in.
  // Calls may split the stream anywhere.
  void Apply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

 private:
  void NextKeystreamBlock() noexcept;

  const aes::Kernels* kernels_;
  aes::Schedule schedule_{};
  CounterBlock counter_{};
  CounterBlock keystream_{};
  std::size_t used_ = kBlockBytes;  // keystream bytes of the current block already taken
};

}  // namespace lockleaf::crypto
