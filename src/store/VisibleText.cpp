// See VisibleText.h.
#include "store/VisibleText.h"

#include <cstdint>
#include <cstdio>

#include "store/NameRules.h"
#include "store/Utf8Text.h"

namespace lockleaf::store {

// Walks the text code point by code point and writes an escape for whatever could disturb the
// display, copying the rest unchanged. The visit always goes on, so broken bytes are shown and not
// dropped.
std::string VisibleText(std::string_view text, bool escapeBackslash) {
  std::string out;
  out.reserve(text.size());
  store::ForEachCodePoint(text, [&out, escapeBackslash](std::int32_t cp, std::string_view bytes) {
    char buf[16];
    if (cp < 0 || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned char>(bytes.front()));
      out += buf;
    } else if (cp == '\t') {
      out += "\\t";
    } else if (cp == '\n') {
      out += "\\n";
    } else if (cp == '\r') {
      out += "\\r";
    } else if (cp == '\\' && escapeBackslash) {
      // Doubling keeps a typed backslash and n, shown as \\n, apart from a real line feed, shown
      // as \n.
      out += "\\\\";
    } else if (store::IsControlCharacter(cp) || store::IsBidiControl(cp)) {
      std::snprintf(buf, sizeof buf, "\\u{%04X}", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(bytes);
    }
    return true;
  });
  return out;
}

}  // namespace lockleaf::store
