// One friend of the key store: the nickname and the three public key texts,
// exactly as imported (no field is validated).
#pragma once

#include <string>

namespace lockleaf::store {

struct FriendRow {
  std::string nickname;
  std::string keyLength;  // decimal text of the key size in bits
  std::string publicKey;  // public exponent, hexadecimal key text
  std::string modulus;    // modulus, hexadecimal key text

  friend bool operator==(const FriendRow&, const FriendRow&) = default;
};

}  // namespace lockleaf::store
