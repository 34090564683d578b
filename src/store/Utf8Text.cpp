// UTF-8 checks, normal forms and legacy single-byte encodings, on utf8proc.
#include "store/Utf8Text.h"

#include <utf8proc.h>

#include <array>
#include <cstdlib>

#include "crypto/Wipe.h"

namespace lockleaf::store {
namespace {

// Wraps utf8proc for checking, walking, normalizing and encoding text. The checking and walking
// methods step through the bytes with the same decoder, one sequence at a time, and differ in what
// they do with a broken one: the check fails, the walk reports it and goes on. The legacy
// encodings share Recode, which copies ASCII and maps each higher byte to a code point through the
// function it is given. ToNfc and ToNfd are copies taken out of WithNormalForm.
const utf8proc_uint8_t* Bytes(std::string_view s) { return reinterpret_cast<const utf8proc_uint8_t*>(s.data()); }

// Windows-1252 bytes 80 to 9F; the rest of the encoding is ISO 8859-1.
constexpr std::array<std::int32_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string Recode(std::string_view bytes, std::int32_t (*codePoint)(unsigned char)) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += EncodeCodePoint(codePoint(b));
    }
  }
  return out;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    utf8proc_int32_t cp = -1;
    const utf8proc_ssize_t n = utf8proc_iterate(Bytes(bytes), static_cast<utf8proc_ssize_t>(bytes.size()), &cp);
    // A result of zero or less ends the check, so each further round is sure to consume at least
    // one byte.
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void ForEachCodePoint(std::string_view bytes,
                      const std::function<bool(std::int32_t codePoint, std::string_view bytes)>& visit) {
  while (!bytes.empty()) {
    utf8proc_int32_t cp = -1;
    const utf8proc_ssize_t n = utf8proc_iterate(Bytes(bytes), static_cast<utf8proc_ssize_t>(bytes.size()), &cp);
    // A broken sequence advances by one byte only, so decoding can pick up again right after it:
    // E2 82 41 is visited as -1, -1 and then the letter A.
    const std::size_t used = n > 0 ? static_cast<std::size_t>(n) : 1;
    if (!visit(n > 0 ? cp : -1, bytes.substr(0, used))) return;
    bytes.remove_prefix(used);
  }
}

void WithNormalForm(std::string_view text, NormalForm form, const std::function<void(std::string_view)>& use) {
  if (text.empty() || !IsValidUtf8(text)) {
    use(text);
    return;
  }
  utf8proc_uint8_t* mapped = nullptr;
  const auto options = static_cast<utf8proc_option_t>(
      UTF8PROC_STABLE | (form == NormalForm::kNfc ? UTF8PROC_COMPOSE : UTF8PROC_DECOMPOSE));
  const utf8proc_ssize_t n = utf8proc_map(Bytes(text), static_cast<utf8proc_ssize_t>(text.size()), &mapped, options);
  // When the mapping fails, for instance for lack of memory, the caller still gets the text, but
  // not normalized.
  if (n < 0) {
    std::free(mapped);
    use(text);
    return;
  }
  // utf8proc allocates with malloc: the buffer is wiped before it goes back,
  // also when use throws.
  struct Release {
    utf8proc_uint8_t* p;
    std::size_t size;
    ~Release() {
      crypto::SecureWipe(p, size);
      std::free(p);
    }
  } release{mapped, static_cast<std::size_t>(n)};
  // The view points into the buffer that release frees on return, so use must copy what it wants
  // to keep.
  use(std::string_view(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(n)));
}

std::string ToNfc(std::string_view text) {
  std::string out;
  WithNormalForm(text, NormalForm::kNfc, [&out](std::string_view form) { out.assign(form); });
  return out;
}

std::string ToNfd(std::string_view text) {
  std::string out;
  WithNormalForm(text, NormalForm::kNfd, [&out](std::string_view form) { out.assign(form); });
  return out;
}

std::string EncodeCodePoint(std::int32_t codePoint) {
  // Replacing invalid values first means the encoder gets a real scalar value, which needs one to
  // four bytes and fits buf.
  if (!utf8proc_codepoint_valid(codePoint)) codePoint = 0xFFFD;
  utf8proc_uint8_t buf[4];
  const utf8proc_ssize_t n = utf8proc_encode_char(codePoint, buf);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::int32_t Windows1252CodePoint(unsigned char byte) noexcept {
  // Only 80 to 9F go through the table: 93 takes entry 19, U+201C, while E9 stays U+00E9.
  return byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

std::string Windows1252ToUtf8(std::string_view bytes) { return Recode(bytes, Windows1252CodePoint); }

std::string Latin1ToUtf8(std::string_view bytes) {
  return Recode(bytes, [](unsigned char b) { return static_cast<std::int32_t>(b); });
}

}  // namespace lockleaf::store
