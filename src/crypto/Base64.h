// Base64 (RFC 4648, standard alphabet, "=" padding, no line breaks) and its
// decoders: the positional one of the text form, the lenient one of
// message-file fields and the strict one that tells Base64 from anything else,
// plus streaming forms of the encoder and lenient decoder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lockleaf::crypto {

std::string Base64Encode(std::string_view bytes);

// Groups of 4 characters, a leftover of 1 to 3 characters ignored; a group with
// '=' third yields 1 byte, '=' fourth 2 bytes, else 3; decoding goes on after a
// padded group. A character outside the alphabet counts as value 0.
std::string Base64Decode(std::string_view text);

// Characters outside the alphabet and '=' are skipped; decoding ends after the
// first group holding '=' (first or second '=': nothing; third: 1 byte; fourth:
// 2 bytes). A final group cut short by the end of the text yields the whole
// bytes its characters carry (2 characters: 1 byte, 3: 2 bytes, 1: none).
std::string Base64DecodeLenient(std::string_view text);

// Nothing unless the text is well-formed Base64: once CR and LF are left out
// (line breaks other writers add), only alphabet characters, a length that is
// a multiple of 4, "=" only as the last one or two characters, and the bits a
// final "=" leaves unused all zero, as every encoder writes them. An empty
// text is well-formed and gives no bytes. Decoding random bytes passes with a
// chance of about 4^-n for n characters.
std::optional<std::string> Base64DecodeStrict(std::string_view text);

// Output identical to Base64Encode of everything fed, in any chunking.
class Base64StreamEncoder {
 public:
  void Update(std::string_view bytes, std::string& out);
  void Final(std::string& out);  // ready for a new stream afterwards

 private:
  std::uint8_t pending_[2]{};
  std::size_t pendingCount_ = 0;
};

// Output identical to Base64Decode of everything fed, in any chunking (a
// leftover of 1 to 3 characters at the end is ignored, as there).
class Base64StreamDecoder {
 public:
  void Update(std::string_view text, std::string& out);
  void Final(std::string& out);  // ready for a new stream afterwards

 private:
  char pending_[4]{};
  std::size_t pendingCount_ = 0;
};

// Output identical to Base64DecodeLenient of everything fed, in any chunking.
class Base64LenientStreamDecoder {
 public:
  void Update(std::string_view text, std::string& out);
  void Final(std::string& out);  // ready for a new stream afterwards

 private:
  char group_[4]{};
  std::size_t groupCount_ = 0;
  bool done_ = false;  // a padded group was seen
};

}  // namespace lockleaf::crypto
