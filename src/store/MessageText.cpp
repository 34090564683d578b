// Decoding the Body of a message file strictly, and the UTF-8 check of its text.
#include "store/MessageText.h"

#include "crypto/Base64.h"
#include "crypto/Wipe.h"
#include "store/Utf8Text.h"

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

bool IsUtf8(std::string_view bytes) { return IsValidUtf8(bytes); }

}  // namespace lockleaf::store
