// Fingerprints of RSA public keys: a short text that people read aloud or compare
// to be sure a key is the one its owner gave out.
#pragma once

#include <string>
#include <string_view>

namespace lockleaf::pubkey {

// The value of a hexadecimal key text in upper case without leading zeros ("0"
// for zero). Throws EBigNatConvert ("Convert error") for an empty or
// non-hexadecimal text.
std::string CanonicalKeyHex(std::string_view hexText);

// SHA-256 of the ASCII text "<modulus>:<exponent>" (both in canonical form), shown
// as its first 32 hexadecimal digits, upper case, in 8 groups of 4 joined by
// single spaces. Throws EBigNatConvert when a text is not hexadecimal.
std::string KeyFingerprint(std::string_view modulusHex, std::string_view exponentHex);

}  // namespace lockleaf::pubkey
