// The keys of a draft (internal to the draft files): the random data key, the
// cipher and MAC keys derived from it, and the wrapping of the data key under
// the message key or the own RSA key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "crypto/Wipe.h"
#include "store/Draft.h"

namespace lockleaf::store::draft {

// A fixed-size secret that is wiped however its scope ends.
template <std::size_t N>
struct SecretBytes {
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { crypto::SecureWipe(bytes.data(), bytes.size()); }
  std::array<std::uint8_t, N> bytes{};
};

inline constexpr std::size_t kDataKeyBytes = 32;
inline constexpr std::size_t kIvBytes = 16;
inline constexpr std::size_t kTagBytes = 32;

using DataKey = SecretBytes<kDataKeyBytes>;

struct DerivedKeys {
  SecretBytes<32> cipher;  // AES-256-CTR
  SecretBytes<32> mac;     // HMAC-SHA-256
};

// Fills the span from the source, four bytes per draw.
void DrawRandomBytes(pubkey::RandomSource& random, std::span<std::uint8_t> out);

// Two independent keys from one uniformly random data key (HKDF-Expand of
// RFC 5869 with the data key as the pseudorandom key, one block each, under
// distinct labels), so that no key serves both the cipher and the MAC.
void DeriveKeys(const DataKey& dataKey, DerivedKeys& out);

// The kind the wrap stands for; the wrap must not be NoDraftKey.
DraftWrapKind KindOf(const DraftWrap& wrap);
DraftWrapKind KindOf(const DraftUnwrap& unwrap);

// The data key sealed under the wrap. Throws StoreError when the key cannot
// wrap (a message key of a size AES has not, an RSA key too small for OAEP).
std::vector<std::uint8_t> WrapDataKey(const DataKey& dataKey, const DraftWrap& wrap, pubkey::RandomSource& random);
// Throws DraftError(kWrongKey) when the wrapped bytes do not open under the key.
void UnwrapDataKey(std::span<const std::uint8_t> wrapped, const DraftUnwrap& unwrap, DataKey& out);

}  // namespace lockleaf::store::draft
