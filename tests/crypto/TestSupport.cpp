// Helpers of the cryptography tests.
#include "TestSupport.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lockleaf::crypto::test {

namespace {

class Parser {
 public:
  explicit Parser(std::string_view t) : t_(t) {}

  Json Value() {
    Skip();
    if (i_ >= t_.size()) throw std::runtime_error("json: unexpected end");
    const char c = t_[i_];
    Json v;
    if (c == '{') {
      v.kind = Json::Kind::kObject;
      ++i_;
      Skip();
      if (Peek() == '}') {
        ++i_;
        return v;
      }
      for (;;) {
        Skip();
        std::string key = String();
        Skip();
        Expect(':');
        v.object[key] = Value();
        Skip();
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect('}');
        return v;
      }
    }
    if (c == '[') {
      v.kind = Json::Kind::kArray;
      ++i_;
      Skip();
      if (Peek() == ']') {
        ++i_;
        return v;
      }
      for (;;) {
        v.array.push_back(Value());
        Skip();
        if (Peek() == ',') {
          ++i_;
          continue;
        }
        Expect(']');
        return v;
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::kString;
      v.string = String();
      return v;
    }
    if (t_.substr(i_, 4) == "null") {
      i_ += 4;
      return v;
    }
    if (t_.substr(i_, 4) == "true") {
      i_ += 4;
      v.kind = Json::Kind::kBool;
      v.boolean = true;
      return v;
    }
    if (t_.substr(i_, 5) == "false") {
      i_ += 5;
      v.kind = Json::Kind::kBool;
      return v;
    }
    const std::size_t start = i_;
    while (i_ < t_.size() && std::string_view("+-0123456789.eE").find(t_[i_]) != std::string_view::npos) ++i_;
    if (start == i_) throw std::runtime_error("json: bad value");
    v.kind = Json::Kind::kNumber;
    v.number = std::stod(std::string(t_.substr(start, i_ - start)));
    return v;
  }

 private:
  char Peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
  void Skip() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) ++i_;
  }
  void Expect(char c) {
    if (Peek() != c) throw std::runtime_error(std::string("json: expected ") + c);
    ++i_;
  }
  unsigned Hex4() {
    if (i_ + 4 > t_.size()) throw std::runtime_error("json: bad escape");
    const unsigned v = unsigned(std::stoul(std::string(t_.substr(i_, 4)), nullptr, 16));
    i_ += 4;
    return v;
  }
  static void AppendUtf8(std::string& s, unsigned cp) {
    if (cp < 0x80) {
      s += char(cp);
    } else if (cp < 0x800) {
      s += char(0xC0 | (cp >> 6));
      s += char(0x80 | (cp & 63));
    } else if (cp < 0x10000) {
      s += char(0xE0 | (cp >> 12));
      s += char(0x80 | ((cp >> 6) & 63));
      s += char(0x80 | (cp & 63));
    } else {
      s += char(0xF0 | (cp >> 18));
      s += char(0x80 | ((cp >> 12) & 63));
      s += char(0x80 | ((cp >> 6) & 63));
      s += char(0x80 | (cp & 63));
    }
  }
  std::string String() {
    Expect('"');
    std::string s;
    while (i_ < t_.size() && t_[i_] != '"') {
      char c = t_[i_++];
      if (c != '\\') {
        s += c;
        continue;
      }
      c = t_[i_++];
      switch (c) {
        case 'n': s += '\n'; break;
        case 'r': s += '\r'; break;
        case 't': s += '\t'; break;
        case 'b': s += '\b'; break;
        case 'f': s += '\f'; break;
        case 'u': {
          unsigned cp = Hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && t_.substr(i_, 2) == "\\u") {
            i_ += 2;
            const unsigned lo = Hex4();
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          AppendUtf8(s, cp);
          break;
        }
        default: s += c;
      }
    }
    Expect('"');
    return s;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* U(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  const auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error("json: no key " + key);
  return it->second;
}

Json ParseJson(std::string_view text) { return Parser(text).Value(); }
Json LoadJsonFile(const std::filesystem::path& file) { return ParseJson(ReadFile(file)); }

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string FromHex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

std::string ToHex(std::string_view bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

std::string RandomBytes(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng() & 0xFF);
  return s;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lockleaf-crypto-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string OracleCipher(const char* cipher, bool encrypt, std::string_view key, std::string_view iv,
                         std::string_view data) {
  CipherCtx c;
  const EVP_CIPHER* type = EVP_get_cipherbyname(cipher);
  if (!type) throw std::runtime_error(std::string("no cipher ") + cipher);
  if (EVP_CipherInit_ex(c.ctx, type, nullptr, U(key), iv.empty() ? nullptr : U(iv), encrypt ? 1 : 0) != 1)
    throw std::runtime_error("EVP_CipherInit_ex");
  EVP_CIPHER_CTX_set_padding(c.ctx, 0);
  std::string out(data.size() + 32, '\0');
  int n = 0, m = 0;
  if (EVP_CipherUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &n, U(data), int(data.size())) != 1 ||
      EVP_CipherFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1)
    throw std::runtime_error("EVP_CipherUpdate");
  out.resize(std::size_t(n + m));
  return out;
}

std::string OracleEcbBlock(std::string_view key, std::string_view block) {
  const char* name = key.size() == 16 ? "aes-128-ecb" : key.size() == 24 ? "aes-192-ecb" : "aes-256-ecb";
  return OracleCipher(name, true, key, {}, block);
}

std::string OracleDigest(const char* name, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_get_digestbyname(name), nullptr) != 1)
    throw std::runtime_error("EVP_Digest");
  return std::string(reinterpret_cast<char*>(md), len);
}

std::string OracleBase64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), U(bytes), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

std::string OracleKey(std::string_view passPhrase) {
  return OracleDigest("SHA1", passPhrase) + std::string(4, '\0');
}

std::string OracleIv(std::string_view passPhrase) {
  return OracleEcbBlock(OracleKey(passPhrase), std::string(16, '\0'));
}

std::string OracleFileForm(std::string_view passPhrase, std::string_view plain, bool encrypt) {
  const std::string key = OracleKey(passPhrase);
  const std::string iv = OracleIv(passPhrase);
  const std::size_t whole = plain.size() / 16 * 16;
  std::string out = OracleCipher("aes-192-cbc", encrypt, key, iv, plain.substr(0, whole));
  if (whole < plain.size()) {
    const std::string_view lastCipher =
        whole == 0 ? std::string_view(iv) : (encrypt ? std::string_view(out) : plain).substr(whole - 16, 16);
    const std::string pad = OracleEcbBlock(key, lastCipher);
    for (std::size_t i = whole; i < plain.size(); ++i) out += char(plain[i] ^ pad[i - whole]);
  }
  return out;
}

std::string OracleTextForm(std::string_view passPhrase, std::string_view plain) {
  return OracleBase64(OracleCipher("aes-192-cfb8", true, OracleKey(passPhrase), OracleIv(passPhrase), plain));
}

}  // namespace lockleaf::crypto::test
