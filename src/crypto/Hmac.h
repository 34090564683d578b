// HMAC-SHA-256 (RFC 2104 over FIPS 180-4 SHA-256): the integrity check and
// key derivation of files that only this program reads.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "crypto/Sha256.h"

namespace lockleaf::crypto {

using HmacSha256Tag = std::array<std::uint8_t, 32>;

// Incremental form; the padded key is wiped with the object and after Final.
class HmacSha256 {
 public:
  explicit HmacSha256(std::span<const std::uint8_t> key) noexcept;
  ~HmacSha256();
  HmacSha256(const HmacSha256&) = delete;
  HmacSha256& operator=(const HmacSha256&) = delete;

  void Update(std::span<const std::uint8_t> bytes) noexcept;
  // Once only: the key is gone afterwards.
  HmacSha256Tag Final() noexcept;

 private:
  std::array<std::uint8_t, 64> outerKey_{};  // key XOR opad
  Sha256Hasher inner_;
};

HmacSha256Tag HmacSha256Of(std::span<const std::uint8_t> key, std::span<const std::uint8_t> bytes) noexcept;

// True when both hold the same bytes; the time taken depends only on the
// lengths, so a forger learns nothing from how long a refusal takes.
bool EqualInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

}  // namespace lockleaf::crypto
