// See KeyPairTexts.h.
#include "store/KeyPairTexts.h"

#include "crypto/Wipe.h"
#include "pubkey/BigNat.h"
#include "pubkey/Rsa.h"

namespace lockleaf::store {

KeyPairTexts GenerateKeyPairTexts(int bits, pubkey::RandomSource& random) {
  pubkey::RsaPublicKey publicKey;
  pubkey::RsaPrivateKey privateKey;
  pubkey::RsaPublicKeyInit(publicKey);
  pubkey::RsaPrivateKeyInit(privateKey);
  // The destructor finalises both keys on a normal return and when RsaGenerateKeyPair throws. It
  // is declared after the keys, so it runs while they still exist.
  struct Finalise {
    pubkey::RsaPublicKey& pub;
    pubkey::RsaPrivateKey& priv;
    ~Finalise() {
      pubkey::RsaPublicKeyFinalise(pub);
      pubkey::RsaPrivateKeyFinalise(priv);
    }
  } finalise{publicKey, privateKey};
  pubkey::RsaGenerateKeyPair(random, publicKey, privateKey, bits);
  KeyPairTexts pair;
  pair.bits = bits;
  // The private exponent passes through an ordinary string, which is wiped as soon as the secure
  // copy is made.
  std::string privateHex = pubkey::BigNatToHex(privateKey.PrivateExponent);
  pair.privateKey = privateHex;
  crypto::SecureWipe(privateHex);
  pair.publicKey = pubkey::BigNatToHex(publicKey.Exponent);
  pair.modulus = pubkey::BigNatToHex(publicKey.Modulus);
  return pair;
}

}  // namespace lockleaf::store
