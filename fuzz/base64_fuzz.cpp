// Fuzz target: the positional, lenient and well-formed-only Base64 decoders on
// any text, and the streaming forms, which must agree with the whole-text forms
// in any chunking.
// The first byte picks the chunk size; the rest is the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/Base64.h"

namespace {

template <class Decoder>
std::string InChunks(std::string_view text, std::size_t chunk) {
  Decoder decoder;
  std::string out;
  for (std::size_t at = 0; at < text.size(); at += chunk) decoder.Update(text.substr(at, chunk), out);
  decoder.Final(out);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cr = lockleaf::crypto;
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 16 + 1;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string positional = cr::Base64Decode(text);
  const std::string lenient = cr::Base64DecodeLenient(text);
  if (positional.size() > text.size() / 4 * 3 || lenient.size() > text.size() / 4 * 3 + 2) __builtin_trap();
  if (InChunks<cr::Base64StreamDecoder>(text, chunk) != positional) __builtin_trap();
  if (InChunks<cr::Base64LenientStreamDecoder>(text, chunk) != lenient) __builtin_trap();

  // Only the one canonical form of some bytes, with line breaks, passes the
  // well-formed check, and it means what the other decoders read in it.
  if (const auto wellFormed = cr::Base64DecodeStrict(text)) {
    std::string unbroken(text);
    std::erase_if(unbroken, [](char c) { return c == '\r' || c == '\n'; });
    if (cr::Base64Encode(*wellFormed) != unbroken || cr::Base64DecodeLenient(text) != *wellFormed) __builtin_trap();
  }

  // The input as bytes: encoding and decoding gives them back, whole or streamed.
  const std::string encoded = cr::Base64Encode(text);
  if (cr::Base64Decode(encoded) != text || cr::Base64DecodeLenient(encoded) != text ||
      cr::Base64DecodeStrict(encoded) != text)
    __builtin_trap();
  cr::Base64StreamEncoder encoder;
  std::string streamed;
  for (std::size_t at = 0; at < text.size(); at += chunk) encoder.Update(text.substr(at, chunk), streamed);
  encoder.Final(streamed);
  if (streamed != encoded) __builtin_trap();
  return 0;
}
