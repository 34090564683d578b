// Helpers of the cryptography tests: a small JSON reader for the vector files,
// hex conversion, random bytes, files in a scratch folder and libcrypto oracles.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::crypto::test {

// A parsed JSON value: enough of the format for the vector files.
struct Json {
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> array;
  std::map<std::string, Json> object;

  const Json& operator[](const std::string& key) const;  // throws when missing
  bool Has(const std::string& key) const { return object.count(key) != 0; }
  bool IsNull() const { return kind == Kind::kNull; }
};

Json ParseJson(std::string_view text);
Json LoadJsonFile(const std::filesystem::path& file);

std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

std::string FromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);  // lower case
std::string RandomBytes(std::mt19937_64& rng, std::size_t n);

// A fresh folder under the system's temporary folder, removed at destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// libcrypto oracles. cipher: "aes-128-cbc", "aes-192-cfb8", ... (no padding).
std::string OracleCipher(const char* cipher, bool encrypt, std::string_view key, std::string_view iv,
                         std::string_view data);
std::string OracleEcbBlock(std::string_view key, std::string_view block);  // AES-<keylen> of one block
std::string OracleDigest(const char* name, std::string_view data);         // "SHA1", "SHA512", "MD5", "SHA256"
std::string OracleBase64(std::string_view bytes);

// The file form computed independently: CBC over whole blocks by libcrypto,
// then a partial block XORed with the encryption of the last chaining value.
std::string OracleFileForm(std::string_view passPhrase, std::string_view plain, bool encrypt);
// The text form computed independently: 8-bit CFB by libcrypto, then Base64.
std::string OracleTextForm(std::string_view passPhrase, std::string_view plain);
// Key (24 bytes) and IV of a pass phrase, computed with libcrypto.
std::string OracleKey(std::string_view passPhrase);
std::string OracleIv(std::string_view passPhrase);

}  // namespace lockleaf::crypto::test
