// Hexadecimal forms of digests.
#include "crypto/Hex.h"

namespace lockleaf::crypto {

namespace {
// Writes each byte as two digits, high nibble first, so 0x3A becomes "3a" or "3A" depending on the
// digit table passed in; empty input gives an empty string.
std::string ToHex(std::span<const std::uint8_t> bytes, const char* digits) {
  std::string out(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  return out;
}
}  // namespace

std::string HexLower(std::span<const std::uint8_t> bytes) { return ToHex(bytes, "0123456789abcdef"); }
std::string HexUpper(std::span<const std::uint8_t> bytes) { return ToHex(bytes, "0123456789ABCDEF"); }

}  // namespace lockleaf::crypto
