// The row primitive under the Montgomery kernels: the portable form against
// 128-bit arithmetic, and the forms for particular processors against the portable one
// (so the fallback for other processors is checked here too).
#include <gtest/gtest.h>

#include <vector>

#include "pubkey/MontgomeryRows.h"
#include "pubkey/Random.h"

namespace lockleaf::pubkey::detail {
namespace {

uint64_t Draw(SeededRandom& rng) {
  // Mostly all-ones limbs and zeros, where carries run furthest, plus random ones.
  switch (rng.RandomWord32() % 3) {
    case 0: return ~uint64_t{0};
    case 1: return rng.RandomWord32() % 2 == 0 ? 0 : 1;
    default: return (static_cast<uint64_t>(rng.RandomWord32()) << 32) | rng.RandomWord32();
  }
}

TEST(MontgomeryRows, PortableRowIsSchoolbookArithmetic) {
  // t + a b for one-limb operands written out by hand.
  struct Case {
    uint64_t t, a, b, low, carry;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 0},
      {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, 0, ~uint64_t{0}},  // (2^64-1) + (2^64-1)^2 = 2^64 (2^64-1)
      {5, 3, 7, 26, 0},
      {1, uint64_t{1} << 63, 2, 1, 1},
  };
  for (const Case& c : cases) {
    uint64_t t = c.t;
    EXPECT_EQ(AddMulRowPortable(&t, &c.a, 1, c.b), c.carry);
    EXPECT_EQ(t, c.low);
  }
}

#ifdef LOCKLEAF_HAVE_ADX_ROW
template <int L>
void CompareFixed(SeededRandom& rng) {
  std::vector<uint64_t> a(L), t(L);
  for (int round = 0; round < 20; ++round) {
    for (auto& x : a) x = Draw(rng);
    for (auto& x : t) x = Draw(rng);
    const uint64_t b = Draw(rng);
    std::vector<uint64_t> expected = t, fixed = t;
    const uint64_t carry = AddMulRowPortable(expected.data(), a.data(), L, b);
    ASSERT_EQ(AddMulRowFixed<L>(fixed.data(), a.data(), b), carry) << L;
    ASSERT_EQ(fixed, expected) << L;
  }
}

TEST(MontgomeryRows, ProcessorRowsMatchThePortableRow) {
  if (!CpuHasMulxAdx()) GTEST_SKIP() << "no MULX/ADX on this processor";
  SeededRandom rng(11);
  for (size_t n = 1; n <= 70; ++n) {
    for (int round = 0; round < 20; ++round) {
      std::vector<uint64_t> a(n), t(n);
      for (auto& x : a) x = Draw(rng);
      for (auto& x : t) x = Draw(rng);
      const uint64_t b = Draw(rng);
      std::vector<uint64_t> expected = t, fast = t;
      const uint64_t carry = AddMulRowPortable(expected.data(), a.data(), n, b);
      ASSERT_EQ(AddMulRowAdx(fast.data(), a.data(), n, b), carry) << n;
      ASSERT_EQ(fast, expected) << n;
    }
  }
  CompareFixed<1>(rng);
  CompareFixed<2>(rng);
  CompareFixed<7>(rng);
  CompareFixed<16>(rng);
  CompareFixed<31>(rng);
  CompareFixed<64>(rng);
}
#endif

}  // namespace
}  // namespace lockleaf::pubkey::detail
