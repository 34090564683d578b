// Helpers of the cryptography tests.
#include "TestSupport.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace lockleaf::crypto::test {

namespace {

// Owns the context, so the throws in OracleCipher still free it; a copy would free it twice.
struct CipherCtx {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* U(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::string RandomBytes(std::mt19937_64& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng() & 0xFF);
  return s;
}

std::string OracleCipher(const char* cipher, bool encrypt, std::string_view key, std::string_view iv,
                         std::string_view data) {
  CipherCtx c;
  const EVP_CIPHER* type = EVP_get_cipherbyname(cipher);
  if (!type) throw std::runtime_error(std::string("no cipher ") + cipher);
  // An empty iv is passed as null, which is how the ECB calls come in. The key's length is not
  // checked here, so it must match the cipher.
  if (EVP_CipherInit_ex(c.ctx, type, nullptr, U(key), iv.empty() ? nullptr : U(iv), encrypt ? 1 : 0) != 1)
    throw std::runtime_error("EVP_CipherInit_ex");
  // With padding on, whole blocks would gain an extra one when encrypted. With it off, CBC or ECB
  // data that is not a multiple of 16 bytes fails in the final call and throws.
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
  // Any length other than 16 or 24 selects AES-256, so such a key must have 32 bytes.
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
  // Four characters for each group of three bytes begun, plus the terminating NUL that
  // EVP_EncodeBlock writes: 10 bytes need 17, and the resize drops the NUL to leave 16.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), U(bytes), int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

std::string OracleKey(std::string_view passPhrase) {
  // The 20-byte digest is filled up with four zeros to the 24 bytes of an AES-192 key.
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
    // The chaining value is the last whole ciphertext block: in the output when encrypting, in the
    // input when decrypting. For 37 bytes, whole is 32 and bytes 16 to 31 are taken; below 16
    // bytes the IV serves.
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
