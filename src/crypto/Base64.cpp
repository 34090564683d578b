// Base64 with lookup tables: the encoder turns 12 bits into two characters per
// lookup, the decoders combine four per-position tables into a 24-bit group and
// fall back to the character rules only for groups that hold something other
// than the 64 alphabet characters.
#include "crypto/Base64.h"

#include <array>
#include <cstring>

#include "crypto/LargeBuffer.h"
#include "crypto/Wipe.h"

namespace lockleaf::crypto {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kPad = 255;      // value of '='
constexpr std::uint8_t kOther = 254;    // not in the alphabet, not '='
constexpr std::uint32_t kFlag = 1u << 31;

struct Tables {
  std::array<char, 2 * 4096> pairs{};     // 12 bits -> two characters
  std::array<std::uint8_t, 256> value{};  // 0..63, kPad or kOther
  std::array<std::uint32_t, 256> pos[4]{};  // value placed for its position, or kFlag
};

constexpr Tables MakeTables() {
  Tables t{};
  for (int i = 0; i < 4096; ++i) {
    t.pairs[std::size_t(2 * i)] = kAlphabet[i >> 6];
    t.pairs[std::size_t(2 * i + 1)] = kAlphabet[i & 63];
  }
  for (auto& v : t.value) v = kOther;
  for (int i = 0; i < 64; ++i) t.value[std::uint8_t(kAlphabet[i])] = std::uint8_t(i);
  t.value[std::uint8_t('=')] = kPad;
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t v = t.value[std::size_t(c)];
    for (int p = 0; p < 4; ++p) t.pos[p][std::size_t(c)] = v < 64 ? std::uint32_t(v) << (18 - 6 * p) : kFlag;
  }
  return t;
}

constexpr Tables kT = MakeTables();

inline std::uint8_t U(char c) { return static_cast<std::uint8_t>(c); }

// Encodes whole 3-byte groups; returns the number of characters written.
std::size_t EncodeGroups(const std::uint8_t* in, std::size_t groups, char* out) {
  char* o = out;
  for (std::size_t g = 0; g < groups; ++g, in += 3, o += 4) {
    const std::uint32_t v = std::uint32_t(in[0]) << 16 | std::uint32_t(in[1]) << 8 | in[2];
    std::memcpy(o, &kT.pairs[2 * (v >> 12)], 2);
    std::memcpy(o + 2, &kT.pairs[2 * (v & 4095)], 2);
  }
  return std::size_t(o - out);
}

void EncodeTail(const std::uint8_t* in, std::size_t r, std::string& out) {
  if (r == 0) return;
  const std::uint32_t v = std::uint32_t(in[0]) << 16 | (r == 2 ? std::uint32_t(in[1]) << 8 : 0);
  const char quad[4] = {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], r == 2 ? kAlphabet[(v >> 6) & 63] : '=', '='};
  out.append(quad, 4);
}

inline void Put3(char* o, std::uint32_t v) {
  o[0] = char(v >> 16);
  o[1] = char(v >> 8);
  o[2] = char(v);
}

// Whole groups that hold alphabet characters only: decodes from the start of
// text while that holds; returns the characters consumed, out advanced.
std::size_t DecodeCleanGroups(const char* text, std::size_t n, char*& out) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t v = kT.pos[0][U(text[i])] | kT.pos[1][U(text[i + 1])] | kT.pos[2][U(text[i + 2])] |
                            kT.pos[3][U(text[i + 3])];
    if (v & kFlag) break;
    Put3(out, v);
    out += 3;
  }
  return i;
}

// Positional value of a character: '=' is 255, anything outside the alphabet 0.
inline std::uint32_t PositionalValue(char c) {
  const std::uint8_t v = kT.value[U(c)];
  return v == kOther ? 0 : v;
}

// The lenient group rule for four values (alphabet values or kPad); returns
// the number of bytes written and whether the group was padded.
std::size_t LenientGroup(const std::uint8_t* x, char* out, bool& padded) {
  padded = x[0] == kPad || x[1] == kPad || x[2] == kPad || x[3] == kPad;
  if (x[0] == kPad || x[1] == kPad) return 0;
  out[0] = char((x[0] << 2) | (x[1] >> 4));
  if (x[2] == kPad) return 1;
  out[1] = char((x[1] << 4) | (x[2] >> 2));
  if (x[3] == kPad) return 2;
  out[2] = char((x[2] << 6) | x[3]);
  return 3;
}

// The positional decoder over whole groups (text.size() a multiple of 4);
// returns the end of the bytes written.
char* DecodePositional(std::string_view text, char* o) {
  std::size_t i = 0;
  const std::size_t end = text.size();
  while (i < end) {
    i += DecodeCleanGroups(text.data() + i, end - i, o);
    if (i >= end) break;
    // A group with '=' or a foreign character: the byte rules on raw values.
    const std::uint32_t x0 = PositionalValue(text[i]), x1 = PositionalValue(text[i + 1]),
                        x2 = PositionalValue(text[i + 2]), x3 = PositionalValue(text[i + 3]);
    *o++ = char((x0 << 2) | (x1 >> 4));
    if (text[i + 2] != '=') {
      *o++ = char((x1 << 4) | (x2 >> 2));
      if (text[i + 3] != '=') *o++ = char((x2 << 6) | x3);
    }
    i += 4;
  }
  return o;
}

// The strict rules on a text without line breaks.
std::optional<std::string> DecodeStrictUnbroken(std::string_view text) {
  const std::size_t n = text.size();
  if (n % 4 != 0) return std::nullopt;
  std::string out;
  ResizeLarge(out, 3 * (n / 4));
  char* o = out.data();
  const std::size_t clean = DecodeCleanGroups(text.data(), n, o);
  if (clean != n) {
    // Only the last group may hold something other than the alphabet: "xx==" or "xxx=".
    if (clean != n - 4) return std::nullopt;
    const std::uint8_t x0 = kT.value[U(text[n - 4])], x1 = kT.value[U(text[n - 3])], x2 = kT.value[U(text[n - 2])],
                       x3 = kT.value[U(text[n - 1])];
    if (x0 >= 64 || x1 >= 64 || x3 != kPad) return std::nullopt;
    if (x2 == kPad) {
      if ((x1 & 0x0F) != 0) return std::nullopt;
      *o++ = char((x0 << 2) | (x1 >> 4));
    } else {
      if (x2 >= 64 || (x2 & 0x03) != 0) return std::nullopt;
      *o++ = char((x0 << 2) | (x1 >> 4));
      *o++ = char((x1 << 4) | (x2 >> 2));
    }
  }
  out.resize(std::size_t(o - out.data()));
  return out;
}

}  // namespace

std::string Base64Encode(std::string_view bytes) {
  std::string out;
  const std::size_t groups = bytes.size() / 3;
  ReserveLarge(out, 4 * ((bytes.size() + 2) / 3));
  out.resize(4 * groups);
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  EncodeGroups(in, groups, out.data());
  EncodeTail(in + 3 * groups, bytes.size() % 3, out);
  return out;
}

std::string Base64Decode(std::string_view text) {
  const std::size_t groups = text.size() / 4;
  std::string out;
  ResizeLarge(out, 3 * groups);
  char* o = DecodePositional(text.substr(0, 4 * groups), out.data());
  out.resize(std::size_t(o - out.data()));
  return out;
}

std::string Base64DecodeLenient(std::string_view text) {
  std::string out;
  Base64LenientStreamDecoder decoder;
  decoder.Update(text, out);
  decoder.Final(out);
  return out;
}

std::optional<std::string> Base64DecodeStrict(std::string_view text) {
  if (text.find_first_of("\r\n") == std::string_view::npos) return DecodeStrictUnbroken(text);
  // The text may be the Base64 of a secret: the copy without line breaks is wiped.
  std::string joined;
  joined.reserve(text.size());
  for (const char c : text)
    if (c != '\r' && c != '\n') joined.push_back(c);
  auto decoded = DecodeStrictUnbroken(joined);
  SecureWipe(joined);
  return decoded;
}

void Base64StreamEncoder::Update(std::string_view bytes, std::string& out) {
  const auto* in = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t n = bytes.size();
  if (pendingCount_ > 0) {
    std::uint8_t group[3] = {pending_[0], pending_[1], 0};
    std::size_t k = pendingCount_;
    while (k < 3 && n > 0) {
      group[k++] = *in++;
      --n;
    }
    if (k < 3) {
      std::memcpy(pending_, group, 2);
      pendingCount_ = k;
      return;
    }
    const std::size_t at = out.size();
    out.resize(at + 4);
    EncodeGroups(group, 1, out.data() + at);
    pendingCount_ = 0;
  }
  const std::size_t groups = n / 3;
  const std::size_t at = out.size();
  out.resize(at + 4 * groups);
  EncodeGroups(in, groups, out.data() + at);
  in += 3 * groups;
  n -= 3 * groups;
  for (std::size_t k = 0; k < n; ++k) pending_[pendingCount_++] = in[k];
}

void Base64StreamEncoder::Final(std::string& out) {
  EncodeTail(pending_, pendingCount_, out);
  pendingCount_ = 0;
}

void Base64StreamDecoder::Update(std::string_view text, std::string& out) {
  if (pendingCount_ > 0) {
    while (pendingCount_ < 4 && !text.empty()) {
      pending_[pendingCount_++] = text.front();
      text.remove_prefix(1);
    }
    if (pendingCount_ < 4) return;
    char bytes[3];
    out.append(bytes, std::size_t(DecodePositional(std::string_view(pending_, 4), bytes) - bytes));
    pendingCount_ = 0;
  }
  const std::size_t whole = text.size() / 4 * 4;
  const std::size_t at = out.size();
  ResizeLarge(out, at + 3 * (whole / 4));
  char* o = DecodePositional(text.substr(0, whole), out.data() + at);
  out.resize(std::size_t(o - out.data()));
  for (const char c : text.substr(whole)) pending_[pendingCount_++] = c;
}

void Base64StreamDecoder::Final(std::string&) { pendingCount_ = 0; }

void Base64LenientStreamDecoder::Update(std::string_view text, std::string& out) {
  if (done_) return;
  const std::size_t start = out.size();
  ResizeLarge(out, start + 3 * (text.size() / 4) + 3);
  char* o = out.data() + start;
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0 && !done_) {
    if (groupCount_ == 0) {
      const std::size_t used = DecodeCleanGroups(p, n, o);
      p += used;
      n -= used;
      if (n == 0) break;
    }
    const std::uint8_t v = kT.value[U(*p)];
    ++p;
    --n;
    if (v == kOther) continue;
    group_[groupCount_++] = char(v);
    if (groupCount_ == 4) {
      bool padded = false;
      o += LenientGroup(reinterpret_cast<const std::uint8_t*>(group_), o, padded);
      groupCount_ = 0;
      done_ = padded;
    }
  }
  out.resize(std::size_t(o - out.data()));
}

void Base64LenientStreamDecoder::Final(std::string& out) {
  // A group cut short by the end of the text is read as if padded.
  if (!done_ && groupCount_ > 0) {
    std::uint8_t x[4] = {kPad, kPad, kPad, kPad};
    for (std::size_t k = 0; k < groupCount_; ++k) x[k] = std::uint8_t(group_[k]);
    char bytes[3];
    bool padded = false;
    const std::size_t n = LenientGroup(x, bytes, padded);
    out.append(bytes, n);
  }
  groupCount_ = 0;
  done_ = false;
}

}  // namespace lockleaf::crypto
