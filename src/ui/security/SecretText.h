// UTF-8 editing steps for the secret field: code point boundaries, decoding for drawing
// glyph by glyph, and UTF-16 input put straight into secure memory.
#pragma once

#include <cstddef>
#include <string_view>

#include "crypto/SecureString.h"

namespace lockleaf::ui::secret_text {

// The code point boundary before (after) byte pos; pos itself at the start (end).
std::size_t PreviousBoundary(std::string_view utf8, std::size_t pos) noexcept;
std::size_t NextBoundary(std::string_view utf8, std::size_t pos) noexcept;
// Code points in the text, and the byte offset of code point index (clamped to the end).
int CodePoints(std::string_view utf8) noexcept;
std::size_t ByteOffset(std::string_view utf8, int index) noexcept;
// The code point at pos (U+FFFD for a broken sequence); pos moves past it.
char32_t Decode(std::string_view utf8, std::size_t& pos) noexcept;
// UTF-16 input (a key press, an input method's commit, a paste) as UTF-8, with lone
// surrogates made U+FFFD; the bytes go nowhere but the secure string.
crypto::SecureString FromUtf16(const char16_t* text, std::size_t n);

}  // namespace lockleaf::ui::secret_text
