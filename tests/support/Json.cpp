/*
 * Turns JSON text into a tree of Json values by recursive descent and gives checked access to the
 * result. Value skips blanks, picks the kind from the next character and calls itself for members
 * and elements, so nesting uses the call stack. The steps share one position that moves forward
 * through a view of the text, which must outlive the reader. Parse calls Value and then End, which
 * rejects anything but blanks after the value. Syntax errors raised through Fail carry the offset
 * reached.
 */
#include "support/Json.h"

#include <stdexcept>

#include "support/Files.h"

namespace lockleaf::testsupport {

namespace {

class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}

  Json Value() {
    Json v;
    const char c = Peek();
    if (c == '{') {
      v.kind = Json::Kind::Object;
      ++pos_;
      if (Peek() == '}') {
        ++pos_;
        return v;
      }
      for (;;) {
        Peek();
        std::string key = String();
        Expect(':');
        // Members are appended as they come, so a repeated key is kept twice and lookups return
        // the first.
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
    // A new Json is already Null, so there is no field to set.
    if (Word("null")) return v;
    // Takes the run of characters a number can contain and keeps it as written: -12.5e3 gives that
    // string and the number -12500. An empty run means that no kind of value starts here.
    const std::size_t start = pos_;
    while (pos_ < t_.size() && std::string_view("+-0123456789.eE").find(t_[pos_]) != std::string_view::npos) ++pos_;
    if (start == pos_) Fail("bad value");
    v.kind = Json::Kind::Number;
    v.string = std::string(t_.substr(start, pos_ - start));
    v.number = std::stod(v.string);
    return v;
  }

  void End() {
    Blank();
    if (pos_ != t_.size()) Fail("trailing text");
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(pos_));
  }
  void Blank() {
    while (pos_ < t_.size() && (t_[pos_] == ' ' || t_[pos_] == '\n' || t_[pos_] == '\r' || t_[pos_] == '\t')) ++pos_;
  }
  // Skips blanks and throws at the end of the text, so callers can test the result without a
  // bounds check. The character itself is not consumed.
  char Peek() {
    Blank();
    if (pos_ >= t_.size()) Fail("ends early");
    return t_[pos_];
  }
  void Expect(char c) {
    if (Peek() != c) Fail(std::string("expected ") + c);
    ++pos_;
  }
  bool Word(std::string_view w) {
    if (t_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  unsigned Hex4() {
    if (pos_ + 4 > t_.size()) Fail("bad escape");
    const unsigned v = unsigned(std::stoul(std::string(t_.substr(pos_, 4)), nullptr, 16));
    pos_ += 4;
    return v;
  }
  // Splits a code point into six-bit groups behind a lead byte that tells the length: U+20AC
  // becomes E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  std::string String() {
    Expect('"');
    std::string out;
    for (;;) {
      if (pos_ >= t_.size()) Fail("unterminated string");
      // Read directly rather than through Peek, because blanks inside a string belong to it.
      const char c = t_[pos_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= t_.size()) Fail("unterminated string");
      const char e = t_[pos_++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          unsigned cp = Hex4();
          // Code points above U+FFFF are written as two escapes. D83D followed by DE00 gives
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (cp >= 0xD800 && cp < 0xDC00 && t_.substr(pos_, 2) == "\\u") {
            pos_ += 2;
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

  std::string_view t_;
  std::size_t pos_ = 0;
};

}  // namespace

bool Json::Has(std::string_view key) const {
  for (const auto& [k, v] : object)
    if (k == key) return true;
  return false;
}

const Json& Json::operator[](std::string_view key) const {
  for (const auto& [k, v] : object)
    if (k == key) return v;
  throw std::runtime_error("no JSON member " + std::string(key));
}

const std::string& Json::Str() const {
  if (kind != Kind::String) throw std::runtime_error("JSON value is not a string");
  return string;
}

// Converts from the double, dropping any fraction: 2.9 gives 2. Integers beyond 2^53 may be
// rounded there; their exact digits are in the string field.
long long Json::Int() const {
  if (kind != Kind::Number) throw std::runtime_error("JSON value is not a number");
  return static_cast<long long>(number);
}

Json Json::Parse(std::string_view text) {
  Reader r(text);
  Json v = r.Value();
  r.End();
  return v;
}

Json LoadJsonFile(const std::filesystem::path& file) { return Json::Parse(ReadFile(file)); }

}  // namespace lockleaf::testsupport
