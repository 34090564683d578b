// BigNat edge cases: text forms, non-normalised values, comparison, subtraction
// signs, division corners, shifts, storage growth, modular inverse.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "pubkey/BigNat.h"

namespace lockleaf::pubkey {
namespace {

using testing::Hex;
using testing::Word;

// Pins down BigNat results on small values chosen by hand, mostly as tables of hex text that is
// parsed, worked on and printed again. What ties the cases together is Used, the number of words
// in use, which may include leading zero words. Such words survive parsing, printing and right
// shifts, and they make a value count as larger in a comparison. Subtraction strips them, and
// BigNatNormalise does so on request. Several tests also pass one object as both input and output.
TEST(BigNatHex, ToHexWritesEightDigitsPerUsedWord) {
  BigNat twoTo32;
  // Bit 32 is the lowest bit of the second word, so this value needs two words and prints 16
  // digits.
  BigNatSetBit(twoTo32, 32);
  EXPECT_EQ(BigNatToHex(BigNat{}), "00000000");
  EXPECT_EQ(BigNatToHex(Word(65537)), "00010001");
  EXPECT_EQ(BigNatToHex(twoTo32), "0000000100000000");
  EXPECT_EQ(BigNatToHex(Word(0xDEADBEEF)), "DEADBEEF");
  // Leading zero words are part of the text.
  EXPECT_EQ(BigNatToHex(Hex("000000000000000001")), "000000000000000000000001");
}

// Every started group of eight digits takes a word, zeros included: nine digits give Used 2.
// Normalising then drops only the zero words at the top, so FFFFFFFF00000000 keeps its low zero
// word.
TEST(BigNatHex, FromHexKeepsTextLengthAsWords) {
  struct Case {
    const char* text;
    int32_t used;
    const char* normalisedHex;
    bool isOne;
  };
  const Case cases[] = {
      {"1", 1, "00000001", true},
      {"0000000000000001", 2, "00000001", false},
      {"0", 1, "00000000", false},
      {"abcdef", 1, "00ABCDEF", false},
      {"ABCDEF", 1, "00ABCDEF", false},
      {"aBcDeF0123456789", 2, "ABCDEF0123456789", false},
      {"123456789", 2, "0000000123456789", false},
      {"00000000FFFFFFFF00000000", 3, "FFFFFFFF00000000", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BigNat a = Hex(c.text);
    EXPECT_EQ(a.Used, c.used);
    EXPECT_EQ(BigNatWordBits(a), c.used * 32);
    // BigNatIsOne expects the value in a single word. The 16-digit text for 1 has two words and
    // therefore does not count as one until it is normalised.
    EXPECT_EQ(BigNatIsOne(a), c.isOne);
    BigNatNormalise(a);
    EXPECT_EQ(BigNatToHex(a), c.normalisedHex);
  }
}

TEST(BigNatHex, FromHexRejectsAnythingButDigits) {
  for (const char* text : {"", " 1", "1 ", "-1", "+1", "0x1F", "12\n", "1G", "F\r\nF"}) {
    SCOPED_TRACE(text);
    BigNat a;
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well; the
    // command line tests look for the same text in the error output.
    try {
      BigNatFromHex(text, a);
      ADD_FAILURE() << "no error";
    } catch (const EBigNatConvert& e) {
      EXPECT_STREQ(e.what(), "Convert error");
    }
  }
}

// The order is numeric only for normalised operands. The 17 digits ending in 5 fill three words
// and so beat the single word 7.
TEST(BigNatCompare, DecidesOnUsedBeforeWords) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"5", "7", -1},
      {"7", "5", 1},
      {"FFFFFFFF", "100000000", -1},
      {"123456789ABCDEF0", "123456789ABCDEF0", 0},
      {"123456789ABCDEF0", "123456789ABCDEF1", -1},
      {"00000000000000005", "7", 1},   // more words wins although the value is smaller
      {"0000000000000007", "0000000000000005", 1},  // equal Used: words decide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(BigNatCompare(Hex(c.a), Hex(c.b)), c.expected);
    // Swapping the operands must flip the sign, and equal operands must still give 0.
    EXPECT_EQ(BigNatCompare(Hex(c.b), Hex(c.a)), -c.expected);
  }
  EXPECT_EQ(BigNatCompare(BigNat{}, BigNat{}), 0);
}

TEST(BigNatCompare, CompareWord) {
  EXPECT_EQ(BigNatCompareWord(BigNat{}, 0), 0);
  EXPECT_EQ(BigNatCompareWord(BigNat{}, 1), -1);
  EXPECT_EQ(BigNatCompareWord(Word(9), 9), 0);
  EXPECT_EQ(BigNatCompareWord(Word(9), 10), -1);
  // The top bit is set here, so a signed comparison would wrongly call this value smaller than 1.
  EXPECT_EQ(BigNatCompareWord(Word(0x80000000u), 1), 1);
  EXPECT_EQ(BigNatCompareWord(Hex("0000000000000001"), 5), 1);  // two words are larger
}

// The result is the absolute difference, written into the first operand, and the sign is returned.
// 1 - 2^32 gives FFFFFFFF and -1. In 2^96 - 1 the borrow runs through three zero words and the
// result shrinks from four words to three.
TEST(BigNatArithmetic, SubtractReturnsSignAndMagnitude) {
  struct Case {
    const char* a;
    const char* b;
    const char* result;
    int sign;
  };
  const Case cases[] = {
      {"3", "5", "00000002", -1},
      {"5", "5", "00000000", 0},
      {"5", "3", "00000002", 1},
      {"0", "5", "00000005", -1},
      {"5", "0", "00000005", 1},
      {"0", "0", "00000000", 0},
      {"100000000", "1", "FFFFFFFF", 1},
      {"1", "100000000", "FFFFFFFF", -1},
      {"1000000000000000000000000", "1", "FFFFFFFFFFFFFFFFFFFFFFFF", 1},
      {"00000000000000000000000000000009", "4", "00000005", 1},  // leading zero words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " - " + c.b);
    BigNat a = Hex(c.a);
    EXPECT_EQ(BigNatSubtract(a, Hex(c.b)), c.sign);
    EXPECT_EQ(BigNatToHex(a), c.result);
    EXPECT_TRUE(testing::IsNormalised(a));
  }
}

// Follows the same sign rule as the subtraction of two BigNat values: 3 - 7 leaves 4 and returns
// -1.
TEST(BigNatArithmetic, SubtractWord) {
  struct Case {
    const char* a;
    uint32_t w;
    const char* result;
    int sign;
  };
  const Case cases[] = {
      {"0", 0, "00000000", 0},   {"0", 7, "00000007", -1}, {"7", 0, "00000007", 1},
      {"7", 7, "00000000", 0},   {"3", 7, "00000004", -1}, {"100000000", 1, "FFFFFFFF", 1},
      {"10000000000000000", 1, "FFFFFFFFFFFFFFFF", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    BigNat a = Hex(c.a);
    BigNatNormalise(a);
    EXPECT_EQ(BigNatSubtractWord(a, c.w), c.sign);
    EXPECT_EQ(BigNatToHex(a), c.result);
  }
}

TEST(BigNatArithmetic, AddGrowsOnCarryAndAliases) {
  BigNat a = Hex("FFFFFFFFFFFFFFFF");
  BigNatAdd(a, Word(1));
  EXPECT_EQ(BigNatToHex(a), "000000010000000000000000");
  // Both operands are the same object, so doubling 2^64 must not read words that were already
  // replaced.
  BigNatAdd(a, a);
  EXPECT_EQ(BigNatToHex(a), "000000020000000000000000");
  // Zero takes the other operand as it is, leading zero words included.
  BigNat zero;
  BigNatAdd(zero, Hex("0000000000000003"));
  EXPECT_EQ(zero.Used, 2);
  BigNat b = Word(4);
  BigNatAdd(b, BigNat{});
  EXPECT_EQ(BigNatToHex(b), "00000004");
}

TEST(BigNatArithmetic, DivisionCorners) {
  struct Case {
    const char* a;
    const char* b;
    const char* q;
    const char* r;
  };
  // In the last row the leading digits suggest 8 / 2 = 4, but four times the divisor ends in 4 and
  // exceeds the dividend, which ends in 3. The quotient is therefore 3 and the remainder is the
  // divisor less 1.
  const Case cases[] = {
      {"7", "7", "00000001", "00000000"},
      {"5", "7", "00000000", "00000005"},
      {"0", "7", "00000000", "00000000"},
      {"1234567890ABCDEF", "1", "1234567890ABCDEF", "00000000"},
      {"100000000000000000000000000000000", "100000000", "00000001000000000000000000000000", "00000000"},
      {"FFFFFFFFFFFFFFFFFFFFFFFF", "FFFFFFFF00000001", "0000000100000000", "FFFFFFFEFFFFFFFF"},
      // The first quotient digit estimate is too large here and has to be corrected.
      {"800000000000000000000003", "200000000000000000000001", "00000003", "200000000000000000000000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    BigNat a = Hex(c.a), b = Hex(c.b), q, r;
    BigNatNormalise(a);
    BigNatNormalise(b);
    BigNatDivide(a, b, q, r);
    EXPECT_EQ(BigNatToHex(q), c.q);
    EXPECT_EQ(BigNatToHex(r), c.r);
    // Outputs may be the inputs.
    BigNat a2 = a, b2 = b;
    // The quotient replaces the dividend and the remainder replaces the divisor, so both inputs
    // must have been read before either output is stored.
    BigNatDivide(a2, b2, a2, b2);
    EXPECT_EQ(BigNatToHex(a2), c.q);
    EXPECT_EQ(BigNatToHex(b2), c.r);
  }
}

TEST(BigNatArithmetic, ZeroDivisorRaises) {
  BigNat q, r;
  const BigNat zeros = Hex("0000000000000000");  // a zero with two words is zero all the same
  // The null pointer is never dereferenced; it selects the fresh BigNat below, so the loop covers
  // a zero without words and a zero with two.
  for (const BigNat* divisor : {static_cast<const BigNat*>(nullptr), &zeros}) {
    const BigNat zero;
    const BigNat& b = divisor != nullptr ? *divisor : zero;
    try {
      BigNatDivide(Word(5), b, q, r);
      ADD_FAILURE() << "no error";
    } catch (const EBigNatDivision& e) {
      EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_THROW(BigNatMod(Word(5), b, r), EBigNatDivision);
    // The exponent must not be zero here: with exponent 0 the result is 1 and a zero modulus
    // raises nothing.
    EXPECT_THROW(BigNatPowerMod(r, Word(5), Word(3), b), EBigNatDivision);
  }
  // Gcd never divides by zero.
  BigNatGcd(Word(12), BigNat{}, r);
  EXPECT_EQ(BigNatToHex(r), "0000000C");
}

TEST(BigNatArithmetic, PowerModCorners) {
  struct Case {
    BigNat a, e, m;
    const char* expected;
  };
  // Exponent zero is decided before the modulus is looked at, which is why the third row gives 1
  // instead of raising. With any other exponent, modulus 1 gives 0. For the rows with base 4, 4^13
  // is 67108864, which leaves 445 modulo 497 and 64 modulo 496.
  const Case cases[] = {
      {Word(7), BigNat{}, Word(13), "00000001"},
      {Word(7), BigNat{}, Word(1), "00000001"},  // exponent zero gives 1 without reducing
      {Word(7), BigNat{}, BigNat{}, "00000001"},
      {Word(7), Word(5), Word(1), "00000000"},
      {BigNat{}, Word(5), Word(13), "00000000"},
      {Word(4), Word(13), Word(497), "000001BD"},   // 445
      {Word(4), Word(13), Word(496), "00000040"},   // even modulus: 64
      {Word(2), Word(100), Word(1000001), "00093D38"},  // base two path, odd modulus
      {Hex("123456789ABCDEF0123"), Word(1), Word(1000), "0000000B"},  // base larger than the modulus
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    BigNat r;
    BigNatPowerMod(r, c.a, c.e, c.m);
    EXPECT_EQ(BigNatToHex(r), c.expected);
  }
  // The result may be any operand.
  BigNat x = Word(4);
  BigNatPowerMod(x, x, Word(13), Word(497));
  EXPECT_EQ(BigNatToWord(x), 445u);
}

TEST(BigNatShift, ShiftsKeepOrGrowUsedAsDefined) {
  BigNat one = Word(1);
  // 129 is four whole words and one bit, so the 1 ends up as the value 2 in Words[4].
  BigNatShl(one, 129);
  EXPECT_EQ(one.Used, 5);
  EXPECT_EQ(one.Words[4], 2u);
  EXPECT_EQ(BigNatHighestSetBit(one), 129);

  BigNat a = Hex("123456789ABCDEF0");
  // Drops one word and four bits, nine hex digits in all, which leaves 1234567. Used stays at 2,
  // so callers that compare afterwards have to normalise first.
  BigNatShr(a, 36);
  EXPECT_EQ(a.Used, 2);  // not reduced
  EXPECT_EQ(BigNatToHex(a), "0000000001234567");
  BigNatShr(a, 64);
  EXPECT_TRUE(BigNatIsZero(a));

  BigNat b = Hex("80000001");
  BigNatShl1(b);
  EXPECT_EQ(BigNatToHex(b), "0000000100000002");
  // Shifting back restores the value but not the length: the word gained by the carry stays as a
  // leading zero.
  BigNatShr1(b);
  EXPECT_EQ(BigNatToHex(b), "0000000080000001");

  BigNat c = Hex("F0");
  BigNatShl(c, -4);  // negative counts shift the other way
  EXPECT_EQ(BigNatToHex(c), "0000000F");
  BigNatShr(c, -32);
  EXPECT_EQ(BigNatToHex(c), "0000000F00000000");
}

TEST(BigNatBits, SetTestAndHighest) {
  BigNat a;
  EXPECT_EQ(BigNatHighestSetBit(a), -1);
  // A negative index is ignored when setting a bit and reads as not set when testing one.
  BigNatSetBit(a, -1);
  EXPECT_TRUE(BigNatIsZero(a));
  BigNatSetBit(a, 70);
  EXPECT_EQ(a.Used, 3);
  EXPECT_TRUE(BigNatIsBitSet(a, 70));
  EXPECT_FALSE(BigNatIsBitSet(a, 69));
  EXPECT_FALSE(BigNatIsBitSet(a, -1));
  // Three words hold bits 0 to 95, so 96 is the first index past the end and must read as not set.
  EXPECT_FALSE(BigNatIsBitSet(a, 96));
  EXPECT_EQ(BigNatHighestSetBit(a), 70);
  EXPECT_FALSE(BigNatIsOdd(a));
  BigNatSetBit(a, 0);
  EXPECT_TRUE(BigNatIsOdd(a));
}

// Growth takes the larger of n and twice the old allocation: from 3, a request for 4 gives 6, and
// from 6, a request for 20 gives 20 because the double is only 12. Shrinking changes Used and
// keeps the storage.
TEST(BigNatStorage, SetSizeGrowthRule) {
  BigNat a;
  BigNatSetSize(a, 3);
  EXPECT_EQ(a.Allocated, 3);  // exactly n when nothing was allocated
  a.Words[2] = 9;
  BigNatSetSize(a, 4);
  EXPECT_EQ(a.Allocated, 6);  // doubled
  EXPECT_EQ(a.Words[2], 9u);  // old contents kept
  EXPECT_EQ(a.Words[3], 0u);
  BigNatSetSize(a, 20);
  EXPECT_EQ(a.Allocated, 20);  // n when larger than the double
  BigNatSetSize(a, 2);
  EXPECT_EQ(a.Used, 2);
  EXPECT_EQ(a.Allocated, 20);
  // Lies beyond Used but inside the allocation, like a word left over from a longer value. Without
  // the zeroing it would reappear as part of the number.
  a.Words[5] = 7;
  BigNatSetSize(a, 6);  // words between the old Used and n are zeroed
  EXPECT_EQ(a.Words[5], 0u);
  BigNatSetSize(a, 0);
  EXPECT_TRUE(BigNatIsZero(a));
}

TEST(BigNatStorage, CopiesOwnTheirWordsAndFinaliseClears) {
  BigNat a = Hex("0000000000000000000000AB");
  BigNat b(a);
  EXPECT_EQ(b.Used, 3);
  // A shared pointer would let a change to one value show up in the other.
  EXPECT_NE(a.Words, b.Words);
  b.Words[0] = 1;
  EXPECT_EQ(a.Words[0], 0xABu);
  BigNat c;
  BigNatAssign(c, a);
  EXPECT_EQ(BigNatToHex(c), BigNatToHex(a));
  BigNatSecureFinalise(c);
  EXPECT_EQ(c.Words, nullptr);
  EXPECT_EQ(c.Allocated, 0);
  EXPECT_EQ(c.Used, 0);
}

TEST(BigNatInverse, TableOfInverses) {
  struct Case {
    uint32_t a, m;
    bool exists;
    uint32_t inverse;
  };
  // 10 is larger than its modulus and reduces to 3, so it shares the inverse 5, as 3 * 5 = 15 = 2
  // * 7 + 1. The pairs 4, 8 and 6, 9 have common factors and thus no inverse.
  const Case cases[] = {
      {3, 7, true, 5}, {4, 8, false, 0}, {1, 7, true, 1}, {10, 7, true, 5},
      {65537, 3120, true, 2753 + 0}, {6, 9, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " mod " + std::to_string(c.m));
    BigNat r = Word(12345);
    EXPECT_EQ(BigNatModInverse(Word(c.a), Word(c.m), r), c.exists);
    if (c.exists) {
      EXPECT_EQ(BigNatToWord(r), c.inverse);
      // Checks the table itself: 65537 is 17 modulo 3120, and 17 * 2753 = 46801 = 15 * 3120 + 1.
      EXPECT_EQ(static_cast<uint64_t>(c.a) * c.inverse % c.m, 1u);
    } else {
      EXPECT_EQ(BigNatToWord(r), 12345u);  // untouched
    }
  }
}

// Value holds the magnitude and Sign is -1, 0 or 1. Sign has to be 0 whenever the value is zero,
// however the zero came about: by subtracting a number from itself, multiplying by zero or
// assigning zero.
TEST(SignedBigNat, SignRules) {
  SignedBigNat x, y;
  SignedBigNatAssignBigNat(x, Word(3));
  SignedBigNatAssignBigNat(y, Word(5));
  SignedBigNatSubtract(x, y);  // 3 - 5
  EXPECT_TRUE(SignedBigNatIsNegative(x));
  EXPECT_EQ(BigNatToWord(x.Value), 2u);
  SignedBigNatAdd(x, y);  // -2 + 5
  EXPECT_EQ(x.Sign, 1);
  EXPECT_EQ(BigNatToWord(x.Value), 3u);
  SignedBigNatSubtract(x, x);
  EXPECT_EQ(x.Sign, 0);
  SignedBigNatAssignOne(x);
  SignedBigNatMultiplyBigNat(x, BigNat{});
  EXPECT_EQ(x.Sign, 0);
  SignedBigNatAssignBigNat(x, BigNat{});
  EXPECT_EQ(x.Sign, 0);
}

}  // namespace
}  // namespace lockleaf::pubkey
