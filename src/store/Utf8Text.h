// UTF-8 text as the store meets it: telling whether bytes are UTF-8, the two
// Unicode normal forms, and reading the legacy single-byte encodings that
// texts written by other programs come in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace lockleaf::store {

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short. The empty text is UTF-8.
bool IsValidUtf8(std::string_view bytes) noexcept;

// The canonical composed (NFC) and decomposed (NFD) forms. Bytes that are not
// UTF-8 have no normal form and come back unchanged.
enum class NormalForm { kNfc, kNfd };
std::string ToNfc(std::string_view text);
std::string ToNfd(std::string_view text);
// The same for secrets: use sees the form, whose buffer is wiped right after.
void WithNormalForm(std::string_view text, NormalForm form, const std::function<void(std::string_view)>& use);

// Each code point of well-formed UTF-8 with its bytes; every byte of a broken
// sequence alone, with the code point -1. Stops when visit returns false.
void ForEachCodePoint(std::string_view bytes,
                      const std::function<bool(std::int32_t codePoint, std::string_view bytes)>& visit);

// The UTF-8 of one code point (U+FFFD for a value that is no scalar value).
std::string EncodeCodePoint(std::int32_t codePoint);

// The code point that a byte stands for in Windows-1252. The five bytes that
// encoding leaves unassigned (81, 8D, 8F, 90, 9D) stand for the C1 control of
// the same value, as web browsers read them, so that nothing is lost.
std::int32_t Windows1252CodePoint(unsigned char byte) noexcept;

// The bytes read as Windows-1252, as UTF-8: for showing a text that is not
// UTF-8 the way the program that wrote it most likely meant it.
std::string Windows1252ToUtf8(std::string_view bytes);
// The bytes read as ISO 8859-1 (every byte is the code point of its value).
std::string Latin1ToUtf8(std::string_view bytes);

}  // namespace lockleaf::store
