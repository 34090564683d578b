// Draft keys: derivation by HMAC-SHA-256, RFC 3394 key wrap under the message
// key, RSA-OAEP under the own public key. Every copy of a key is wiped.
#include "store/DraftKeys.h"

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "crypto/Hmac.h"
#include "crypto/KeyWrap.h"

namespace lockleaf::store::draft {
namespace {

// The labels take part in the derivation. Changing either one gives other keys, and drafts already
// on disk would no longer pass their check.
constexpr std::string_view kCipherLabel = "Lockleaf draft cipher key";
constexpr std::string_view kMacLabel = "Lockleaf draft MAC key";

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

void Expand(const DataKey& prk, std::string_view label, SecretBytes<32>& out) {
  crypto::HmacSha256 mac(prk.bytes);
  mac.Update(Bytes(label));
  // The block counter of HKDF-Expand, which comes after the label. One block is 32 bytes, exactly
  // one key, so there is no second round.
  const std::uint8_t counter = 1;
  mac.Update({&counter, 1});
  crypto::HmacSha256Tag tag = mac.Final();
  std::memcpy(out.bytes.data(), tag.data(), tag.size());
  // The tag is the derived key itself, so this local copy must not stay on the stack.
  crypto::SecureWipe(tag.data(), tag.size());
}

[[noreturn]] void WrongKey() { throw DraftError(DraftError::Kind::kWrongKey); }

}  // namespace

void DrawRandomBytes(pubkey::RandomSource& random, std::span<std::uint8_t> out) {
  for (std::size_t i = 0; i < out.size(); i += 4) {
    std::uint32_t w = random.RandomWord32();
    // Takes the lowest byte first: 0x04030201 gives 01 02 03 04. When the length is not a multiple
    // of four, the rest of the last word is unused: 6 bytes take two words.
    for (std::size_t k = 0; k < 4 && i + k < out.size(); ++k, w >>= 8) out[i + k] = static_cast<std::uint8_t>(w);
    crypto::SecureWipe(&w, sizeof w);
  }
}

void DeriveKeys(const DataKey& dataKey, DerivedKeys& out) {
  Expand(dataKey, kCipherLabel, out.cipher);
  Expand(dataKey, kMacLabel, out.mac);
}

DraftWrapKind KindOf(const DraftWrap& wrap) {
  if (std::holds_alternative<MessageKeyWrap>(wrap)) return DraftWrapKind::kMessageKey;
  if (std::holds_alternative<OwnPublicKeyWrap>(wrap)) return DraftWrapKind::kOwnPublicKey;
  // WriteDraft returns before sealing when the wrap is NoDraftKey, so reaching this is a mistake
  // in the calling code and not a StoreError to show.
  throw std::logic_error("a draft without a key has no wrap kind");
}

DraftWrapKind KindOf(const DraftUnwrap& unwrap) {
  return std::holds_alternative<MessageKeyWrap>(unwrap) ? DraftWrapKind::kMessageKey : DraftWrapKind::kOwnPublicKey;
}

std::vector<std::uint8_t> WrapDataKey(const DataKey& dataKey, const DraftWrap& wrap, pubkey::RandomSource& random) {
  if (const auto* m = std::get_if<MessageKeyWrap>(&wrap)) {
    try {
      // Key wrap adds 8 bytes, so the 32-byte data key is stored as 40. It takes no random bytes,
      // unlike OAEP below.
      return crypto::AesKeyWrap(m->key, dataKey.bytes);
    } catch (const std::invalid_argument&) {
      throw StoreError("A message key of " + std::to_string(m->key.size()) + " bytes cannot seal a draft");
    }
  }
  const auto* own = std::get_if<OwnPublicKeyWrap>(&wrap);
  // own is null for NoDraftKey, and own->key is null when the caller set no key. Both are errors
  // of the caller.
  if (!own || !own->key) throw std::logic_error("a draft needs a key to be sealed under");
  try {
    // A view and not a string, so no further copy of the data key is made here that would need
    // wiping.
    const std::string_view key(reinterpret_cast<const char*>(dataKey.bytes.data()), dataKey.bytes.size());
    const std::string sealed = pubkey::RsaEncryptString(random, pubkey::RsaPaddingOaep, *own->key, key);
    return {sealed.begin(), sealed.end()};
  } catch (const pubkey::ERSA& e) {
    throw StoreError(e.what());
  }
}

void UnwrapDataKey(std::span<const std::uint8_t> wrapped, const DraftUnwrap& unwrap, DataKey& out) {
  if (const auto* m = std::get_if<MessageKeyWrap>(&unwrap)) {
    std::optional<std::vector<std::uint8_t>> key;
    try {
      key = crypto::AesKeyUnwrap(m->key, wrapped);
    } catch (const std::invalid_argument&) {
      WrongKey();
    }
    // An empty result means that the wrapped bytes do not belong to this key.
    if (!key) WrongKey();
    // The result is kept in a flag so that the unwrapped bytes are wiped before WrongKey throws.
    // Throwing first would leave them in freed memory. out is written only when the size is right.
    const bool fits = key->size() == out.bytes.size();
    if (fits) std::memcpy(out.bytes.data(), key->data(), out.bytes.size());
    crypto::SecureWipe(*key);
    if (!fits) WrongKey();
    return;
  }
  const auto& own = std::get<OwnPrivateKeyUnwrap>(unwrap);
  if (!own.key) WrongKey();
  std::string key;
  try {
    key = pubkey::RsaDecryptString(pubkey::RsaPaddingOaep, *own.key,
                                   {reinterpret_cast<const char*>(wrapped.data()), wrapped.size()});
  } catch (const pubkey::ERSA&) {
    // Every RSA failure gets the same answer as a wrong size below, so the caller learns only that
    // this key does not open the draft.
    WrongKey();
  }
  const bool fits = key.size() == out.bytes.size();
  if (fits) std::memcpy(out.bytes.data(), key.data(), out.bytes.size());
  crypto::SecureWipe(key);
  if (!fits) WrongKey();
}

}  // namespace lockleaf::store::draft

namespace lockleaf::store {

// The message key does not wrap drafts directly, only this subkey does. Wrap() lends bytes_, so
// this object must outlive the WriteDraft or ReadDraft call that uses it.
MessageDraftKey::MessageDraftKey(const MessageKey& key) { key.body.DeriveSubkey("Lockleaf draft wrapping key", bytes_); }

MessageDraftKey::~MessageDraftKey() { crypto::SecureWipe(bytes_.data(), bytes_.size()); }

}  // namespace lockleaf::store
