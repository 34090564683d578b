// See SecretText.h.
#include "ui/security/SecretText.h"

#include <array>

#include "crypto/Wipe.h"

namespace lockleaf::ui::secret_text {

namespace {

// Steps through UTF-8 by code point and converts UTF-16 to UTF-8. The boundary, count and offset
// functions are built on Decode, which consumes a whole valid sequence or else one byte as U+FFFD,
// so they agree with what the field draws. Since Decode moves at least one byte, their loops end.
// It reads utf8[pos] unchecked, so pos must lie inside the text.
constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::size_t PreviousBoundary(std::string_view utf8, std::size_t pos) noexcept {
  if (pos == 0) return 0;
  std::size_t p = pos - 1;
  // A lead byte is at most three continuation bytes back; a longer run is broken input,
  // stepped over a byte at a time like the decoder does.
  for (int steps = 0; p > 0 && IsContinuation(utf8[p]) && steps < 3; ++steps) --p;
  std::size_t q = p;
  Decode(utf8, q);
  // Accepts the candidate only if the sequence starting there ends at pos. For "aé" (61 C3 A9) and
  // pos 3, p backs up to 1 and Decode ends at 3, so the result is 1. Otherwise the byte before pos
  // is a broken one and counts alone.
  return q == pos ? p : pos - 1;
}

std::size_t NextBoundary(std::string_view utf8, std::size_t pos) noexcept {
  if (pos >= utf8.size()) return utf8.size();
  Decode(utf8, pos);
  return pos;
}

int CodePoints(std::string_view utf8) noexcept {
  int n = 0;
  for (std::size_t pos = 0; pos < utf8.size(); ++n) Decode(utf8, pos);
  return n;
}

std::size_t ByteOffset(std::string_view utf8, int index) noexcept {
  std::size_t pos = 0;
  for (int i = 0; i < index && pos < utf8.size(); ++i) Decode(utf8, pos);
  return pos;
}

char32_t Decode(std::string_view utf8, std::size_t& pos) noexcept {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  int length = 0;
  char32_t cp = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    ++pos;
    return kReplacement;
  }
  // A sequence cut off by the end of the text; checked before the loop reads its continuation
  // bytes.
  if (pos + static_cast<std::size_t>(length) > utf8.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i < length; ++i) {
    const char c = utf8[pos + static_cast<std::size_t>(i)];
    if (!IsContinuation(c)) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(c) & 0x3F);
  }
  static constexpr std::array<char32_t, 5> kLeast = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, values above the Unicode range and surrogates. C0 AF, for example,
  // yields 0x2F, below the 0x80 least for two bytes. kLeast is indexed by length.
  if (cp < kLeast[static_cast<std::size_t>(length)] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += static_cast<std::size_t>(length);
  return cp;
}

crypto::SecureString FromUtf16(const char16_t* text, std::size_t n) {
  crypto::SecureString out;
  std::array<char, 4> bytes{};
  for (std::size_t i = 0; i < n; ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    std::size_t length = 0;
    if (cp < 0x80) {
      bytes[length++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
      // For U+00E9 this gives C3, and the next line A9.
      bytes[length++] = static_cast<char>(0xC0 | (cp >> 6));
      bytes[length++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      bytes[length++] = static_cast<char>(0xE0 | (cp >> 12));
      bytes[length++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[length++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      bytes[length++] = static_cast<char>(0xF0 | (cp >> 18));
      bytes[length++] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      bytes[length++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      bytes[length++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    out.append(std::string_view(bytes.data(), length));
  }
  // The stack buffer still holds bytes of the input.
  crypto::SecureWipe(bytes.data(), bytes.size());
  return out;
}

}  // namespace lockleaf::ui::secret_text
