// Key fingerprints against digests worked out outside the program, e.g.
//   printf '%s' 'ABC:3' | sha256sum
// cut to 32 digits, upper-cased and grouped by hand.
#include <gtest/gtest.h>

#include "pubkey/BigNat.h"
#include "pubkey/Fingerprint.h"

namespace lockleaf::pubkey {
namespace {

TEST(KeyFingerprint, HashesTheValuesNotTheSpelling) {
  const struct {
    const char* modulus;
    const char* exponent;
    const char* fingerprint;
  } cases[] = {
      {"ABC", "3", "54D4 E931 E39D 77CE 3E69 8EEF 5CAC FA70"},        // 'ABC:3'
      {"00000abc", "00000003", "54D4 E931 E39D 77CE 3E69 8EEF 5CAC FA70"},  // same values
      {"00000000", "00010001", "95D8 CEF7 C6CB CB38 141C 1AFC 6290 C1DC"},  // '0:10001'
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyFingerprint(c.modulus, c.exponent), c.fingerprint) << c.modulus << ":" << c.exponent;
  }
  // Modulus and exponent are not interchangeable.
  EXPECT_NE(KeyFingerprint("3", "ABC"), KeyFingerprint("ABC", "3"));
}

TEST(KeyFingerprint, CanonicalHexAndRefusedTexts) {
  EXPECT_EQ(CanonicalKeyHex("0000000000010001"), "10001");
  EXPECT_EQ(CanonicalKeyHex("00000000"), "0");
  EXPECT_EQ(CanonicalKeyHex("dEaDbEeF1"), "DEADBEEF1");
  for (const char* bad : {"", "12 34", "XYZ"}) {
    EXPECT_THROW(KeyFingerprint(bad, "3"), EBigNatConvert) << bad;
    EXPECT_THROW(KeyFingerprint("ABC", bad), EBigNatConvert) << bad;
  }
}

}  // namespace
}  // namespace lockleaf::pubkey
