// User name rules, nickname comparison and the cleaning of names for files.
#include "store/NameRules.h"

#include <cstdio>

#include "store/Utf8Text.h"

namespace lockleaf::store {

// The cp >= 0 test keeps negative values, which mark malformed bytes, from counting as controls.
bool IsControlCharacter(std::int32_t cp) noexcept { return (cp >= 0 && cp < 0x20) || (cp >= 0x7F && cp < 0xA0); }

bool IsBidiControl(std::int32_t cp) noexcept {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

std::string CodePointName(std::int32_t cp) {
  // Room for the longest result: "U+", eight hex digits and the terminator take 11 bytes.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string UserNameProblem(std::string_view name) {
  // Must come first: the walk below has no branch for a negative cp, so malformed bytes would pass
  // as acceptable.
  if (!IsValidUtf8(name)) return "is not UTF-8 text";
  std::string problem;
  ForEachCodePoint(name, [&problem](std::int32_t cp, std::string_view) {
    if (IsControlCharacter(cp))
      problem = "holds the control character " + CodePointName(cp);
    else if (IsBidiControl(cp) && cp != 0x061C && cp != 0x200E && cp != 0x200F)
      problem = "holds the bidirectional control " + CodePointName(cp);
    // Stops at the first problem, so a later one cannot overwrite its message.
    return problem.empty();
  });
  return problem;
}

std::string WithoutHiddenControls(std::string_view nickname) {
  std::string out;
  out.reserve(nickname.size());
  ForEachCodePoint(nickname, [&out](std::int32_t cp, std::string_view bytes) {
    // Tested before the filter below, which would let a negative cp through and copy the raw
    // bytes.
    if (cp < 0)
      out += '_';
    else if (!IsBidiControl(cp) && !(cp >= 0x80 && cp < 0xA0))
      out.append(bytes);
    return true;
  });
  return out;
}

// Equal bytes skip the normalization; otherwise U+00E9 matches "e" plus U+0301.
bool SameNickname(std::string_view a, std::string_view b) { return a == b || ToNfc(a) == ToNfc(b); }

}  // namespace lockleaf::store
