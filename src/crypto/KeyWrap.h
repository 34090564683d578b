// AES key wrap (RFC 3394): a key sealed under another key with an integrity
// check, so that unwrapping under the wrong key is refused instead of
// yielding garbage.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "crypto/AesKernels.h"

namespace lockleaf::crypto {

// kek is 16, 24 or 32 bytes; keyData a multiple of 8 bytes, at least 16.
// Returns keyData.size() + 8 bytes. std::invalid_argument on other sizes.
std::vector<std::uint8_t> AesKeyWrap(std::span<const std::uint8_t> kek, std::span<const std::uint8_t> keyData);
std::vector<std::uint8_t> AesKeyWrap(std::span<const std::uint8_t> kek, std::span<const std::uint8_t> keyData,
                                     const aes::Kernels& kernels);

// The key data, or nothing when the integrity check fails (a wrong key or
// damaged bytes) or the wrapped size is not a multiple of 8 of at least 24.
// The caller wipes the result.
std::optional<std::vector<std::uint8_t>> AesKeyUnwrap(std::span<const std::uint8_t> kek,
                                                      std::span<const std::uint8_t> wrapped);
std::optional<std::vector<std::uint8_t>> AesKeyUnwrap(std::span<const std::uint8_t> kek,
                                                      std::span<const std::uint8_t> wrapped,
                                                      const aes::Kernels& kernels);

}  // namespace lockleaf::crypto
