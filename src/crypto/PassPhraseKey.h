// The cipher key a pass phrase gives (its SHA-1 digest, keying AES-192 with the IV
// that follows from it), kept in secure memory. Holding the key instead of the pass
// phrase lets a document be saved again after a lock without keeping the password:
// the key opens only this file's kind of pass phrase, and no password can be read
// back from it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "crypto/SecureString.h"

namespace lockleaf::crypto {

class TCipher;

class PassPhraseKey {
 public:
  // SHA-1 of the pass phrase, exactly as TCipher::InitFromPassPhrase<TSha1> takes it.
  static PassPhraseKey Derive(std::string_view passPhrase);

  PassPhraseKey(const PassPhraseKey& other) = default;
  PassPhraseKey(PassPhraseKey&&) noexcept = default;
  PassPhraseKey& operator=(const PassPhraseKey&) = default;
  PassPhraseKey& operator=(PassPhraseKey&&) noexcept = default;

  // Keys the cipher as InitFromPassPhrase<TSha1> of the pass phrase would.
  void Key(TCipher& cipher) const;
  // A key of another purpose from the same pass phrase, bound to the label
  // (HMAC-SHA-256 of the digest), so that the digest itself never leaves.
  void DeriveSubkey(std::string_view label, std::span<std::uint8_t, 32> out) const;

  friend bool operator==(const PassPhraseKey& a, const PassPhraseKey& b) noexcept { return a.digest_ == b.digest_; }

 private:
  PassPhraseKey() = default;
  SecureString digest_;  // the 20 digest bytes
};

}  // namespace lockleaf::crypto
