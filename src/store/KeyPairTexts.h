// A new RSA key pair as the key store holds it: the key size and the hexadecimal texts
// of the public exponent, the modulus and the private exponent (in secure memory).
#pragma once

#include <string>

#include "crypto/SecureString.h"

namespace lockleaf::pubkey {
class RandomSource;
}

namespace lockleaf::store {

struct KeyPairTexts {
  int bits = 0;
  std::string publicKey;
  crypto::SecureString privateKey;
  std::string modulus;
};

// Generates a pair of the given size. Long, and touches nothing else, so it may run on
// a worker thread. Throws pubkey::ERSA for a size the generator refuses; the big
// numbers and the private text's intermediates are wiped.
KeyPairTexts GenerateKeyPairTexts(int bits, pubkey::RandomSource& random);

}  // namespace lockleaf::store
