// Hexadecimal forms of digests.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lockleaf::crypto {

std::string HexLower(std::span<const std::uint8_t> bytes);
std::string HexUpper(std::span<const std::uint8_t> bytes);

}  // namespace lockleaf::crypto
