// Key fingerprints over the values of the key texts, so that the same key
// written with other leading zeros or letter case has the same fingerprint.
#include "pubkey/Fingerprint.h"

#include <cstdint>
#include <span>

#include "crypto/Sha256.h"
#include "pubkey/BigNat.h"

namespace lockleaf::pubkey {

std::string CanonicalKeyHex(std::string_view hexText) {
  BigNat value;
  BigNatFromHex(hexText, value);  // validates and reads the value
  std::string text = BigNatToHex(value);
  const std::size_t first = text.find_first_not_of('0');
  return first == std::string::npos ? std::string("0") : text.substr(first);
}

std::string KeyFingerprint(std::string_view modulusHex, std::string_view exponentHex) {
  const std::string message = CanonicalKeyHex(modulusHex) + ":" + CanonicalKeyHex(exponentHex);
  const crypto::Sha256Digest digest = crypto::Sha256(
      std::span(reinterpret_cast<const std::uint8_t*>(message.data()), message.size()));
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  // 16 bytes give the 32 digits shown.
  for (std::size_t i = 0; i < 16; ++i) {
    if (i > 0 && i % 2 == 0) shown += ' ';
    shown += kDigits[digest[i] >> 4];
    shown += kDigits[digest[i] & 0x0F];
  }
  return shown;
}

}  // namespace lockleaf::pubkey
