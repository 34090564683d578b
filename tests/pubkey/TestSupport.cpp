// A small recursive-descent JSON reader for the test vector file.
#include "TestSupport.h"

#include <cctype>

namespace lockleaf::pubkey::testing {

namespace {

// Turns JSON text into a tree of values in one forward pass. The parser reads one value, calling
// itself for nested objects and arrays, and then requires that only whitespace is left. All
// helpers share one cursor and leave it just behind what they consumed, so each step can rely on
// where the previous one stopped. Malformed structure ends in an exception that carries the
// cursor's offset.
class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  // The first character after whitespace selects the branch. Each level of nesting is one more
  // recursive call.
  Json Value() {
    Skip();
    if (pos_ >= s_.size()) Fail();
    const char c = s_[pos_];
    Json v;
    if (c == '{') {
      v.kind = Json::Object;
      ++pos_;
      Skip();
      // The empty object is handled before the loop, because the loop demands a key at every turn.
      // That also refuses a comma right before the closing brace.
      if (Peek() == '}') {
        ++pos_;
        return v;
      }
      for (;;) {
        Skip();
        std::string key = StringLiteral();
        Skip();
        Expect(':');
        // A repeated key keeps the last value.
        v.members[key] = Value();
        Skip();
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::Array;
      ++pos_;
      Skip();
      if (Peek() == ']') {
        ++pos_;
        return v;
      }
      for (;;) {
        v.items.push_back(Value());
        Skip();
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::String;
      v.text = StringLiteral();
      return v;
    }
    // The kind keeps its default here. Near the end of the text substr returns fewer characters,
    // so the comparison fails without reading past it.
    if (s_.substr(pos_, 4) == "null") {
      pos_ += 4;
      return v;
    }
    if (s_.substr(pos_, 4) == "true" || s_.substr(pos_, 5) == "false") {
      v.kind = Json::Bool;
      v.flag = s_[pos_] == 't';
      pos_ += v.flag ? 4 : 5;
      return v;
    }
    v.kind = Json::Number;
    // Also the branch for any unrecognised character: it collects nothing and fails below. Numbers
    // stay as text, so long ones lose no digits.
    while (pos_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[pos_])) || std::string_view("+-.eE").find(s_[pos_]) != std::string_view::npos))
      v.text += s_[pos_++];
    if (v.text.empty()) Fail();
    return v;
  }

  void End() {
    Skip();
    if (pos_ != s_.size()) Fail();
  }

 private:
  [[noreturn]] void Fail() const { throw std::runtime_error("bad JSON at offset " + std::to_string(pos_)); }
  // The zero returned at the end of the text equals none of the expected punctuation, so Expect
  // fails there without a check of its own.
  char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
  void Skip() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  void Expect(char c) {
    if (Peek() != c) Fail();
    ++pos_;
  }
  // The code point's size decides the byte count. For example, 20AC takes the three-byte form and
  // becomes E2 82 AC.
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  uint32_t Hex4() {
    if (pos_ + 4 > s_.size()) Fail();
    const uint32_t v = static_cast<uint32_t>(std::stoul(std::string(s_.substr(pos_, 4)), nullptr, 16));
    pos_ += 4;
    return v;
  }
  std::string StringLiteral() {
    Expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) Fail();
      const char c = s_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        // Other bytes pass through unchanged, so UTF-8 text in the input stays as it is.
        out += c;
        continue;
      }
      const char e = s_[pos_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          uint32_t cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            // Joins two surrogate halves: D83D and DE00 give 10000 + (3D << 10) + 200 = 1F600, all
            // in hex.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (Hex4() - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        // Quote, backslash and slash stand for themselves after a backslash.
        default: out += e;
      }
    }
  }

  // Borrowed, so the text must outlive the reader.
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

Json Json::Parse(std::string_view text) {
  Reader r(text);
  Json v = r.Value();
  // Without this, anything after the first complete value would be silently ignored.
  r.End();
  return v;
}

}  // namespace lockleaf::pubkey::testing
