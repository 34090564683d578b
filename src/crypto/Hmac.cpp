// HMAC-SHA-256: a key longer than a block is hashed first, the inner hash runs
// as data arrives, the outer one at Final.
#include "crypto/Hmac.h"

#include <cstring>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {

// Computes a keyed tag as two nested SHA-256 runs. The constructor pads the key with zeros to 64
// bytes and feeds its 0x36 form to inner_ at once, so message bytes can follow in pieces. The 0x5c
// form waits in outerKey_ until Final hashes it together with the inner digest. Final then wipes
// outerKey_, which is why an object yields one valid tag.
HmacSha256::HmacSha256(std::span<const std::uint8_t> key) noexcept {
  std::array<std::uint8_t, 64> block{};
  if (key.size() > block.size()) {
    Sha256Digest d = Sha256(key);
    std::memcpy(block.data(), d.data(), d.size());
    SecureWipe(d.data(), d.size());
  } else if (!key.empty()) {
    std::memcpy(block.data(), key.data(), key.size());
  }
  std::array<std::uint8_t, 64> innerKey{};
  for (std::size_t i = 0; i < block.size(); ++i) {
    innerKey[i] = block[i] ^ 0x36;
    outerKey_[i] = block[i] ^ 0x5c;
  }
  inner_.Update(innerKey);
  SecureWipe(block.data(), block.size());
  SecureWipe(innerKey.data(), innerKey.size());
}

HmacSha256::~HmacSha256() { SecureWipe(outerKey_.data(), outerKey_.size()); }

void HmacSha256::Update(std::span<const std::uint8_t> bytes) noexcept { inner_.Update(bytes); }

HmacSha256Tag HmacSha256::Final() noexcept {
  Sha256Digest innerDigest = inner_.Final();
  Sha256Hasher outer;
  outer.Update(outerKey_);
  outer.Update(innerDigest);
  SecureWipe(innerDigest.data(), innerDigest.size());
  SecureWipe(outerKey_.data(), outerKey_.size());
  return outer.Final();
}

HmacSha256Tag HmacSha256Of(std::span<const std::uint8_t> key, std::span<const std::uint8_t> bytes) noexcept {
  HmacSha256 mac(key);
  mac.Update(bytes);
  return mac.Final();
}

bool EqualInConstantTime(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  // volatile keeps the loop from being cut short once a difference is known; 0x41 against 0x43
  // sets bit 0x02, and OR never clears it again.
  volatile std::uint8_t diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff = diff | (a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace lockleaf::crypto
