// RSA key records: lifecycle and filling them from the hexadecimal key texts.
#include "pubkey/Rsa.h"
#include "pubkey/RsaKeySize.h"

namespace lockleaf::pubkey {

void RsaPublicKeyInit(RsaPublicKey& key) noexcept {
  key.KeyBits = 0;
  BigNatSecureFinalise(key.Modulus);
  BigNatSecureFinalise(key.Exponent);
}

void RsaPublicKeyFinalise(RsaPublicKey& key) noexcept { RsaPublicKeyInit(key); }

void RsaPrivateKeyInit(RsaPrivateKey& key) noexcept {
  key.KeyBits = 0;
  for (BigNat* n : {&key.Modulus, &key.PrivateExponent, &key.PublicExponent, &key.Prime1, &key.Prime2, &key.Phi})
    BigNatSecureFinalise(*n);
}

void RsaPrivateKeyFinalise(RsaPrivateKey& key) noexcept { RsaPrivateKeyInit(key); }

namespace {

void AssignHex(int32_t& keyBitsField, BigNat& modulus, BigNat& exponent, int32_t keyBits,
               std::string_view modulusHex, std::string_view exponentHex) {
  if (keyBits == 0 || keyBits % 32 != 0) throw ERSA(detail::kInvalidKeySize);
  keyBitsField = keyBits;
  BigNatFromHex(modulusHex, modulus);
  BigNatFromHex(exponentHex, exponent);
  // Word bits count the text length, so a longer text is refused even when it starts with zeros;
  // a negative size is refused here too.
  if (keyBits < BigNatWordBits(modulus) || keyBits < BigNatWordBits(exponent)) throw ERSA(detail::kInvalidKeySize);
}

}  // namespace

void RsaPublicKeyAssignHex(RsaPublicKey& key, int32_t keyBits, std::string_view modulusHex,
                           std::string_view exponentHex) {
  AssignHex(key.KeyBits, key.Modulus, key.Exponent, keyBits, modulusHex, exponentHex);
}

void RsaPrivateKeyAssignHex(RsaPrivateKey& key, int32_t keyBits, std::string_view modulusHex,
                            std::string_view privateExponentHex) {
  AssignHex(key.KeyBits, key.Modulus, key.PrivateExponent, keyBits, modulusHex, privateExponentHex);
}

}  // namespace lockleaf::pubkey
