// The derived random draws and the random prime candidates, fed with scripted words.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"

namespace lockleaf::pubkey {
namespace {

using testing::ScriptedRandom;

TEST(RandomDraws, UniformBelowTwoDrawsNothing) {
  ScriptedRandom none({});
  EXPECT_EQ(RandomUniform(none, 0), 0u);
  EXPECT_EQ(RandomUniform(none, 1), 0u);
  EXPECT_EQ(none.Drawn(), 0);
  ScriptedRandom one({100});
  EXPECT_EQ(RandomUniform(one, 7), 2u);  // 100 mod 7
}

TEST(RandomDraws, ByteFoldsTheWordAndNonZeroSkipsZeros) {
  ScriptedRandom words({0x01020304u, 0x11111111u, 0xA5A50000u, 0x000000FFu});
  EXPECT_EQ(RandomByte(words), 0x04);  // 1 ^ 2 ^ 3 ^ 4
  // 0x11 ^ 0x11 ^ 0x11 ^ 0x11 and 0xA5 ^ 0xA5 fold to zero and are drawn again.
  EXPECT_EQ(RandomNonZeroByte(words), 0xFF);
  EXPECT_EQ(words.Drawn(), 4);
}

TEST(RandomDraws, BigNatRandomFillsFromWordZeroAndNormalises) {
  ScriptedRandom words({1, 2, 0, 0});
  BigNat a;
  BigNatRandom(words, a, 4);
  EXPECT_EQ(a.Used, 2);
  EXPECT_EQ(BigNatToHex(a), "0000000200000001");
}

TEST(RandomDraws, SeededSourceRepeatsAndOsSourceVaries) {
  SeededRandom a(5), b(5), c(6);
  bool differs = false;
  for (int i = 0; i < 8; ++i) {
    const uint32_t x = a.RandomWord32();
    EXPECT_EQ(x, b.RandomWord32());
    differs = differs || x != c.RandomWord32();
  }
  EXPECT_TRUE(differs);
  OsRandom os;
  const uint64_t first = (static_cast<uint64_t>(os.RandomWord32()) << 32) | os.RandomWord32();
  const uint64_t second = (static_cast<uint64_t>(os.RandomWord32()) << 32) | os.RandomWord32();
  EXPECT_NE(first, second);
}

TEST(RsaCandidate, SetsBitZeroAndOneOfTheTopFifteenBits) {
  // Words of the candidate, then the draw of r (14 mod 15 = 14, 0 mod 15 = 0).
  ScriptedRandom words({0, 0, 0x10u, 0, 14, 0x00000100u, 0, 0});
  BigNat x;
  RsaRandomCandidate(words, 64, x);  // first draw is zero and is drawn again
  EXPECT_EQ(BigNatToHex(x), "0002000000000011");  // bit 0 and bit 64 - 1 - 14 = 49
  RsaRandomCandidate(words, 32, x);
  EXPECT_EQ(BigNatToHex(x), "80000101");  // bit 31
}

TEST(RsaCandidate, RejectsSizesBeforeDrawing) {
  for (int32_t bits : {0, -32, 48, 33}) {
    ScriptedRandom none({});
    BigNat x;
    try {
      RsaRandomCandidate(none, bits, x);
      ADD_FAILURE() << bits;
    } catch (const ERSA& e) {
      EXPECT_STREQ(e.what(), "Invalid RSA key size");
    }
    EXPECT_EQ(none.Drawn(), 0);
  }
}

}  // namespace
}  // namespace lockleaf::pubkey
