// The byte layout of a draft file (internal to the draft files). Integers are
// big-endian.
//
//   header      8  magic "LLDRAFT\0"
//               1  version (2)
//               1  wrap kind (1 message key, 2 own public key)
//               2  length W of the wrapped data key
//   label       1  length L, then L bytes: the label, UTF-8, in clear
//   wrapped key W
//   IV          16 initial counter block
//   ciphertext  AES-256-CTR of the payload
//   tag         32 HMAC-SHA-256 of everything above
//
//   payload     4  message type (signed)
//               8  seconds since 1970-01-01 UTC (signed)
//               4  length N of the file name
//               N  file name, UTF-8
//               .. the text, to the end
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "store/Draft.h"

namespace lockleaf::store::draft {

inline constexpr std::size_t kHeaderBytes = 12;

// The whole file of the draft, sealed under a fresh data key and IV.
std::string SealDraft(const Draft& draft, const DraftWrap& wrap, pubkey::RandomSource& random);

// The draft in the file's bytes; throws DraftError.
Draft OpenDraft(std::span<const std::uint8_t> file, const DraftUnwrap& unwrap);

// The most bytes before the wrapped key.
inline constexpr std::size_t kLongestHead = kHeaderBytes + 1 + 255;

// What can be read of a draft without its key.
struct DraftHead {
  DraftWrapKind wrap;
  std::string label;
};
// The head of the first bytes of a file (up to kLongestHead), nothing when they
// do not start as a draft.
std::optional<DraftHead> PeekHead(std::span<const std::uint8_t> head);

// The label as written: cut to 255 bytes at a character boundary.
std::string CutLabel(std::string_view label);

}  // namespace lockleaf::store::draft
