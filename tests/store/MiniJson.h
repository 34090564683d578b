// A small JSON reader for the tests: enough for the fixtures' manifest and the
// command-line tool's output (objects, arrays, strings, numbers, true/false/null).
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::testing {

// Parses JSON text by recursive descent into a tree of Json values, which the caller then reads
// with checked lookups. Value() looks at the next significant character to choose a kind and calls
// itself for nested members, and all the parser's helpers advance one shared position. In a Json,
// kind tells which of the other fields carries the value. Malformed text, a missing member or a
// mismatched kind ends in an exception, so a test needs no error checks of its own.
struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  // Members stay in text order and repeated keys are kept; lookups scan from the front, so the
  // first one wins.
  std::vector<std::pair<std::string, Json>> object;

  bool IsNull() const { return kind == Kind::Null; }
  bool Has(std::string_view key) const {
    for (const auto& [k, v] : object)
      if (k == key) return true;
    return false;
  }
  const Json& operator[](std::string_view key) const {
    for (const auto& [k, v] : object)
      if (k == key) return v;
    throw std::runtime_error("no JSON member " + std::string(key));
  }
  const std::string& Str() const {
    if (kind != Kind::String) throw std::runtime_error("JSON value is not a string");
    return string;
  }
  // The cast drops the fraction: 2.9 gives 2 and -2.9 gives -2.
  long long Int() const {
    if (kind != Kind::Number) throw std::runtime_error("JSON value is not a number");
    return static_cast<long long>(number);
  }
};

class JsonParser {
 public:
  static Json Parse(std::string_view text) {
    JsonParser p(text);
    Json v = p.Value();
    // Blanks are skipped before the end check, so a final newline is accepted but a second value
    // is not.
    p.Blank();
    if (p.pos_ != text.size()) throw std::runtime_error("trailing JSON text");
    return v;
  }

 private:
  explicit JsonParser(std::string_view t) : t_(t) {}

  void Blank() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\r' || t_[pos_] == '\t')) ++pos_;
  }
  // Skips blanks, then returns the next character without consuming it; callers step past it
  // themselves.
  char Peek() {
    Blank();
    if (pos_ >= t_.size()) throw std::runtime_error("JSON ends early");
    return t_[pos_];
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("JSON: expected ") + c);
    ++pos_;
  }
  // Consumes the word only on a match. It skips no blanks itself, so it relies on the Peek() at
  // the start of Value().
  bool Word(std::string_view w) {
    if (t_.substr(pos_, w.size()) == w) {
      pos_ += w.size();
      return true;
    }
    return false;
  }

  // For example, 0xEB takes the two-byte branch: 0xC0 | 3 gives C3, and 0x80 | 0x2B gives AB.
  static void AppendUtf8(std::string& out, unsigned cp) {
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

  unsigned Hex4() {
    if (pos_ + 4 > t_.size()) throw std::runtime_error("JSON: bad escape");
    unsigned v = std::stoul(std::string(t_.substr(pos_, 4)), nullptr, 16);
    pos_ += 4;
    return v;
  }

  std::string String() {
    Expect('"');
    std::string out;
    // Reads characters directly instead of through Peek(), which would swallow blanks inside the
    // string.
    while (pos_ < t_.size() && t_[pos_] != '"') {
      char c = t_[pos_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = t_[pos_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp = Hex4();
          // Characters above 0xFFFF come as two escapes: D83D then DE00 gives 0x10000 + 0xF400 +
          // 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && t_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
            unsigned lo = Hex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          AppendUtf8(out, cp);
          break;
        }
        default: out += e;
      }
    }
    Expect('"');
    return out;
  }

  Json Value() {
    Json v;
    char c = Peek();
    if (c == '{') {
      v.kind = Json::Kind::Object;
      ++pos_;
      // The empty object is handled first because the loop below demands a key, which also makes a
      // trailing comma an error.
      if (Peek() == '}') {
        ++pos_;
        return v;
      }
      for (;;) {
        std::string key = String();
        Expect(':');
        v.object.emplace_back(std::move(key), Value());
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::Kind::Array;
      ++pos_;
      if (Peek() == ']') {
        ++pos_;
        return v;
      }
      for (;;) {
        v.array.push_back(Value());
        if (Peek() == ',') {
          ++pos_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::String;
      v.string = String();
      return v;
    }
    if (Word("true")) {
      v.kind = Json::Kind::Bool;
      v.boolean = true;
      return v;
    }
    if (Word("false")) {
      v.kind = Json::Kind::Bool;
      return v;
    }
    // A fresh Json is already Null, so nothing needs setting.
    if (Word("null")) return v;
    size_t used = 0;
    v.kind = Json::Kind::Number;
    // Whatever matched nothing above must be a number; stod throws if it is not, and otherwise
    // reports in used how far to advance.
    v.number = std::stod(std::string(t_.substr(pos_, 40)), &used);
    pos_ += used;
    return v;
  }

  // Not owned: the text must outlive the parser, but the finished tree holds its own copies.
  std::string_view t_;
  size_t pos_ = 0;
};

}  // namespace lockleaf::testing
