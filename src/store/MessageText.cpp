// Decoding the Body of a message file strictly, and the UTF-8 check of its text.
#include "store/MessageText.h"

#include "crypto/Base64.h"
#include "crypto/Wipe.h"

namespace lockleaf::store {

std::optional<std::string> DecodeBodyText(std::string_view plainBody, BodyLayout layout) {
  if (layout == BodyLayout::kLineBreaks) {
    if (plainBody == " ") return std::string();
    // Every writer writes the blank for an empty text: an empty Base64 text
    // (or one of line breaks only) is no document, and refusing it keeps one
    // more shape out of what random bytes could pass for.
    if (plainBody.find_first_not_of("\r\n") == std::string_view::npos) return std::nullopt;
    return crypto::Base64DecodeStrict(plainBody);
  }
  if (plainBody.find_first_of(" \t") == std::string_view::npos) return crypto::Base64DecodeStrict(plainBody);
  std::string joined;
  joined.reserve(plainBody.size());
  for (const char c : plainBody)
    if (c != ' ' && c != '\t') joined.push_back(c);
  auto decoded = crypto::Base64DecodeStrict(joined);
  crypto::SecureWipe(joined);
  return decoded;
}

bool IsUtf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    std::size_t more = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) low = 0xA0;   // overlong
      if (c == 0xED) high = 0x9F;  // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) low = 0x90;   // overlong
      if (c == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
      return false;
    }
    if (std::size_t(end - p) <= more) return false;
    if (p[1] < low || p[1] > high) return false;
    for (std::size_t k = 2; k <= more; ++k)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    p += more + 1;
  }
  return true;
}

}  // namespace lockleaf::store
