// RSA key records, key pair generation, PKCS #1 v1.5 and OAEP (SHA-1) encryption,
// and the hexadecimal key texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pubkey/BigNat.h"
#include "pubkey/Random.h"

namespace lockleaf::pubkey {

// Every RSA failure; what() is one of "Invalid RSA key size", "Invalid RSA buffer size",
// "RSA message too long", "Invalid RSA message", "Invalid RSA encryption type".
class ERSA : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Numbers are zeroed when the records are destroyed.
struct RsaPublicKey {
  int32_t KeyBits = 0;
  BigNat Modulus;
  BigNat Exponent;
};

struct RsaPrivateKey {
  int32_t KeyBits = 0;
  BigNat Modulus;
  BigNat PrivateExponent;
  BigNat PublicExponent;
  BigNat Prime1;
  BigNat Prime2;
  BigNat Phi;
};

inline constexpr std::array<uint32_t, 7> PublicExponents = {3, 5, 7, 11, 17, 257, 65537};

enum RsaPadding : uint8_t { RsaPaddingPkcs1 = 0, RsaPaddingOaep = 1 };

void RsaPublicKeyInit(RsaPublicKey& key) noexcept;
void RsaPublicKeyFinalise(RsaPublicKey& key) noexcept;
void RsaPrivateKeyInit(RsaPrivateKey& key) noexcept;
void RsaPrivateKeyFinalise(RsaPrivateKey& key) noexcept;

// Key generation. The progress callback (may be empty) is called once for every
// candidate that reaches the primality test, with the prime being searched (1 or 2).
using RsaProgress = std::function<void(int prime)>;

void RsaRandomCandidate(RandomSource& source, int32_t bits, BigNat& x);
void RsaGeneratePrimeP(RandomSource& source, int32_t bits, BigNat& p, const RsaProgress& progress = {});
void RsaGeneratePrimeQ(RandomSource& source, int32_t bits, const BigNat& p, BigNat& q,
                       const RsaProgress& progress = {});
void RsaGenerateKeyPair(RandomSource& source, RsaPublicKey& publicKey, RsaPrivateKey& privateKey,
                        int32_t keyBits, const RsaProgress& progress = {});
// Same, with the operating system's generator.
void RsaGenerateKeyPair(int32_t keyBits, RsaPrivateKey& privateKey, RsaPublicKey& publicKey);

// Key texts: ERSA "Invalid RSA key size" for a size that is 0 or not a multiple of 32,
// or a text wider than the key size; EBigNatConvert for a bad text.
void RsaPublicKeyAssignHex(RsaPublicKey& key, int32_t keyBits, std::string_view modulusHex,
                           std::string_view exponentHex);
void RsaPrivateKeyAssignHex(RsaPrivateKey& key, int32_t keyBits, std::string_view modulusHex,
                            std::string_view privateExponentHex);

// Buffer forms: encryption writes min(K, output.size()) bytes and returns K
// (K = KeyBits / 8), raising "Invalid RSA buffer size" when output is shorter than K
// or empty; decryption needs exactly K input bytes, writes min(n, output.size())
// message bytes and returns the message length n.
int32_t RsaEncrypt(RandomSource& source, uint8_t padding, const RsaPublicKey& key,
                   std::span<const uint8_t> message, std::span<uint8_t> output);
int32_t RsaEncrypt(uint8_t padding, const RsaPublicKey& key, std::span<const uint8_t> message,
                   std::span<uint8_t> output);
int32_t RsaDecrypt(uint8_t padding, const RsaPrivateKey& key, std::span<const uint8_t> input,
                   std::span<uint8_t> output);

// Byte-string forms: the ciphertext always has K bytes.
std::string RsaEncryptString(RandomSource& source, uint8_t padding, const RsaPublicKey& key,
                             std::string_view message);
std::string RsaEncryptString(uint8_t padding, const RsaPublicKey& key, std::string_view message);
std::string RsaDecryptString(uint8_t padding, const RsaPrivateKey& key, std::string_view ciphertext);

}  // namespace lockleaf::pubkey
