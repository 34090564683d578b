// See PassPhraseKey.h.
#include "crypto/PassPhraseKey.h"

#include <array>
#include <cstring>

#include "crypto/CipherBase.h"
#include "crypto/Hmac.h"
#include "crypto/Sha1.h"
#include "crypto/Wipe.h"

namespace lockleaf::crypto {

// Reduces a pass phrase to its 20-byte SHA-1 digest and uses that as key material. Derive builds
// the object, Key sets up a cipher from the digest, and DeriveSubkey makes 32-byte keys from it,
// so later calls do without the pass phrase.
PassPhraseKey PassPhraseKey::Derive(std::string_view passPhrase) {
  TSha1 hash;
  std::array<std::uint8_t, 20> digest{};
  hash.Init();
  hash.UpdateText(passPhrase);
  hash.Final(digest);
  PassPhraseKey key;
  key.digest_.assign(reinterpret_cast<const char*>(digest.data()), digest.size());
  SecureWipe(digest.data(), digest.size());
  return key;
}

void PassPhraseKey::Key(TCipher& cipher) const {
  if (cipher.Initialized()) cipher.Wipe();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(digest_.data());
  // The digest's 160 bits, as keying from the pass phrase uses them.
  cipher.Init(std::span<const std::uint8_t>(bytes, digest_.size()), static_cast<int>(digest_.size() * 8));
}

// The digest is the HMAC key and the label the message, so a label gives the same subkey each time
// and another label a different one.
void PassPhraseKey::DeriveSubkey(std::string_view label, std::span<std::uint8_t, 32> out) const {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(digest_.data());
  HmacSha256 mac(std::span<const std::uint8_t>(bytes, digest_.size()));
  mac.Update({reinterpret_cast<const std::uint8_t*>(label.data()), label.size()});
  HmacSha256Tag tag = mac.Final();
  std::memcpy(out.data(), tag.data(), out.size());
  SecureWipe(tag.data(), tag.size());
}

}  // namespace lockleaf::crypto
