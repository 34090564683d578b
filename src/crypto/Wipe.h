// Erasing secrets from memory in a way the optimiser may not drop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lockleaf::crypto {

// Overwrites n bytes at p with zero.
void SecureWipe(void* p, std::size_t n) noexcept;
// Overwrites n bytes at p with the given byte (key buffers are left as 0xFF).
void SecureFill(void* p, std::uint8_t value, std::size_t n) noexcept;
// Overwrites the string's whole capacity, then empties it.
void SecureWipe(std::string& s) noexcept;
void SecureWipe(std::vector<std::uint8_t>& v) noexcept;

}  // namespace lockleaf::crypto
