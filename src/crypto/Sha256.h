// SHA-256 (FIPS 180-4): digests of files and attachments, and the hash under
// HMAC-SHA-256.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "crypto/HashBlockBuffer.h"
#include "crypto/Sha256Kernels.h"

namespace lockleaf::crypto {

using Sha256Digest = std::array<std::uint8_t, 32>;

class Sha256Hasher {
 public:
  Sha256Hasher() noexcept : Sha256Hasher(sha256::DefaultKernel()) {}
  // With the given compression (the tests run each one).
  explicit Sha256Hasher(const sha256::Kernel& kernel) noexcept : kernel_(&kernel) { Reset(); }
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void Reset() noexcept;
  void Update(std::span<const std::uint8_t> bytes) noexcept;
  Sha256Digest Final() noexcept;  // resets the context afterwards

 private:
  const sha256::Kernel* kernel_;
  std::array<std::uint32_t, 8> h_{};
  HashBlockBuffer<64, 8, true> block_;
};

Sha256Digest Sha256(std::span<const std::uint8_t> bytes) noexcept;
// Lower-case hex of the file's SHA-256; throws std::runtime_error when the
// file cannot be opened or read.
std::string Sha256FileHex(const std::filesystem::path& file);

}  // namespace lockleaf::crypto
