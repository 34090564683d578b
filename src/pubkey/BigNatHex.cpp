// Hexadecimal text of BigNat values: the form in which keys are stored and exchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pubkey/BigNat.h"

namespace lockleaf::pubkey {

std::string BigNatToHex(const BigNat& a) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (a.Used == 0) return "00000000";
  std::string text(static_cast<size_t>(a.Used) * 8, '0');
  size_t pos = 0;
  for (int32_t i = a.Used - 1; i >= 0; --i)
    for (int shift = 28; shift >= 0; shift -= 4) text[pos++] = kDigits[(a.Words[i] >> shift) & 0xFu];
  return text;
}

namespace {

uint32_t DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint32_t>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<uint32_t>(c - 'a' + 10);
  throw EBigNatConvert();
}

}  // namespace

void BigNatFromHex(std::string_view s, BigNat& a) {
  if (s.empty()) throw EBigNatConvert();
  const size_t n = s.size();
  if (n > static_cast<size_t>(INT32_MAX) - 7) throw EBigNatConvert();
  const auto words = static_cast<int32_t>((n + 7) / 8);
  BigNatSetSize(a, words);
  // Word i takes the characters n-8i-8 .. n-8i-1 (0-based); positions before the text are "0".
  for (int32_t i = 0; i < words; ++i) {
    uint32_t w = 0;
    for (int j = 7; j >= 0; --j) {
      const auto pos = static_cast<ptrdiff_t>(n) - 8 * static_cast<ptrdiff_t>(i) - 1 - j;
      w = (w << 4) | (pos < 0 ? 0u : DigitValue(s[static_cast<size_t>(pos)]));
    }
    a.Words[i] = w;
  }
}

}  // namespace lockleaf::pubkey
