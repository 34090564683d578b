// Reading and converting the document text of save and send.
#include "DocumentText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "CliSupport.h"
#include "StoreSupport.h"
#include "store/Utf8Text.h"

namespace lockleaf::cli {
namespace {

// Reads a document and either passes its UTF-8 bytes through unchanged or converts them from one
// of two single-byte encodings. ReadUtf8DocumentText picks the encoding, loads the bytes and runs
// the check that fits: FirstBrokenByte for UTF-8, FirstControlByte for the others. Both give an
// offset, which goes into the error together with the byte in hex. The checks come before the
// conversion, so a refused text yields no result.
enum class Encoding { kUtf8, kLatin1, kWindows1252 };

Encoding ParseEncoding(std::string name) {
  // tolower is undefined for negative values, which a plain char above 0x7F may have, hence the
  // unsigned char.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name == "utf-8" || name == "utf8") return Encoding::kUtf8;
  if (name == "latin1" || name == "latin-1" || name == "iso-8859-1") return Encoding::kLatin1;
  if (name == "windows-1252" || name == "cp1252") return Encoding::kWindows1252;
  throw UsageError("--from-encoding knows utf-8, latin1 and windows-1252, not " + name);
}

std::string Hex(unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", b);
  return buf;
}

// Offset of the first byte that is not part of well-formed UTF-8, if any.
std::optional<std::size_t> FirstBrokenByte(std::string_view bytes) {
  std::optional<std::size_t> at;
  std::size_t offset = 0;
  // A negative cp marks a broken piece; returning false then ends the walk. For a, b and a stray
  // 0xE9 the offsets run 0, 1, 2 and the result is 2.
  store::ForEachCodePoint(bytes, [&](std::int32_t cp, std::string_view piece) {
    if (cp < 0) at = offset;
    offset += piece.size();
    return !at;
  });
  return at;
}

// A byte that the encoding turns into a C1 control: in a text it is never
// meant, so the file is in another encoding than the one named.
std::optional<std::size_t> FirstControlByte(std::string_view bytes, Encoding encoding) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::int32_t cp = encoding == Encoding::kLatin1 ? b : store::Windows1252CodePoint(b);
    // In latin1 a byte's value is its code point, so 0x93 is refused while 0xA0, the no-break
    // space, passes.
    if (cp >= 0x80 && cp < 0xA0) return i;
  }
  return std::nullopt;
}

}  // namespace

std::string ReadUtf8DocumentText(const std::string& textFile, const std::optional<std::string>& fromEncoding,
                                 std::vector<std::string>& notices) {
  const Encoding encoding = fromEncoding ? ParseEncoding(*fromEncoding) : Encoding::kUtf8;
  std::string bytes = ReadDocumentText(textFile);
  if (encoding == Encoding::kUtf8) {
    if (const auto bad = FirstBrokenByte(bytes))
      throw CommandError(textFile + " is not UTF-8 text: byte " + Hex(static_cast<unsigned char>(bytes[*bad])) +
                         " at offset " + std::to_string(*bad) +
                         " is not part of a UTF-8 character. Convert the file to UTF-8, or name its encoding "
                         "with --from-encoding latin1 or --from-encoding windows-1252");
    return bytes;
  }
  const char* name = encoding == Encoding::kLatin1 ? "latin1" : "windows-1252";
  if (const auto bad = FirstControlByte(bytes, encoding))
    throw CommandError(textFile + ": byte " + Hex(static_cast<unsigned char>(bytes[*bad])) + " at offset " +
                       std::to_string(*bad) + " is a control character in " + name +
                       (encoding == Encoding::kLatin1 ? ", so the text is probably windows-1252" : "") +
                       "; nothing was saved");
  // Pure ASCII is valid UTF-8 and converts to itself, so the notice needs a high byte. The bytes
  // C3 A9 are one letter in UTF-8, yet from latin1 they become two characters.
  const bool highBytes = std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; });
  if (highBytes && store::IsValidUtf8(bytes))
    notices.push_back(textFile + " was UTF-8 text already; it was converted from " + name + " as asked");
  return encoding == Encoding::kLatin1 ? store::Latin1ToUtf8(bytes) : store::Windows1252ToUtf8(bytes);
}

}  // namespace lockleaf::cli
