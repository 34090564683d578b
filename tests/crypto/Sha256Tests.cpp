// SHA-256: the portable and the SHA extensions' compression, each on the
// FIPS 180-4 examples, against each other from arbitrary chaining values, and
// through the hasher in random pieces against libcrypto; and the run-time choice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "crypto/Hex.h"
#include "crypto/Sha256.h"

namespace lockleaf::crypto {
namespace {

using test::OracleDigest;
using test::ToHex;

std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Every compression this processor can run.
std::vector<const sha256::Kernel*> AllKernels() {
  std::vector<const sha256::Kernel*> k = {&sha256::PortableKernel()};
  if (sha256::ShaNiKernel()) k.push_back(sha256::ShaNiKernel());
  return k;
}

// Fed whole, or cut at random points when rng is given.
std::string Sha256Hex(const sha256::Kernel& kernel, std::string_view data, std::mt19937_64* rng = nullptr) {
  Sha256Hasher h(kernel);
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t take = rng ? std::min<std::size_t>(data.size() - at, (*rng)() % 200) : data.size();
    h.Update(Bytes(data.substr(at, take)));
    at += take;
  }
  return HexLower(h.Final());
}

TEST(Sha256, FipsExamplesOnEveryKernel) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto* k : AllKernels()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k->name) + ", " + std::to_string(c.input.size()) + " bytes");
      EXPECT_EQ(Sha256Hex(*k, c.input), c.hex);
    }
  }
}

// The compressions alone, from random chaining values rather than the initial
// one, over one to many blocks in one call.
TEST(Sha256, KernelsAgreeFromAnyChainingValue) {
  std::mt19937_64 rng(11);
  for (const std::size_t blocks : {1, 2, 3, 7, 64, 1000}) {
    SCOPED_TRACE(blocks);
    const std::string data = test::RandomBytes(rng, 64 * blocks);
    std::array<std::uint32_t, 8> start{};
    for (auto& w : start) w = std::uint32_t(rng());
    std::array<std::uint32_t, 8> expected = start;
    sha256::PortableKernel().compress(expected, Bytes(data));
    EXPECT_NE(expected, start);
    for (const auto* k : AllKernels()) {
      SCOPED_TRACE(k->name);
      std::array<std::uint32_t, 8> got = start;
      k->compress(got, Bytes(data));
      EXPECT_EQ(got, expected);
    }
  }
}

// Every length up to a few blocks past the padding boundaries, and some large
// ones, in random pieces, against libcrypto.
TEST(Sha256, EveryKernelMatchesLibcryptoInRandomPieces) {
  std::mt19937_64 rng(5);
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (const std::size_t n : {std::size_t(1) << 16, (std::size_t(1) << 20) + 13, std::size_t(3000001)})
    lengths.push_back(n);
  for (const std::size_t n : lengths) {
    const std::string data = test::RandomBytes(rng, n);
    const std::string expected = ToHex(OracleDigest("SHA256", data));
    for (const auto* k : AllKernels()) {
      SCOPED_TRACE(std::string(k->name) + ", " + std::to_string(n) + " bytes");
      EXPECT_EQ(Sha256Hex(*k, data, &rng), expected);
      EXPECT_EQ(Sha256Hex(*k, data), expected);
    }
  }
}

// A processor that lists the SHA extensions gets them by default, unless they
// are switched off.
TEST(Sha256, DefaultUsesTheShaExtensionsWhenTheProcessorHasThem) {
  std::ifstream in("/proc/cpuinfo");
  if (!in) GTEST_SKIP() << "no processor flags to read";
  std::string line;
  bool listed = false;
  while (std::getline(in, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line);
    bool sha = false, ssse3 = false;
    for (std::string w; words >> w;) {
      sha = sha || w == "sha_ni";
      ssse3 = ssse3 || w == "ssse3";
    }
    listed = sha && ssse3;
    break;
  }
  EXPECT_EQ(sha256::ShaNiKernel() != nullptr, listed);
  const char* off = std::getenv("LOCKLEAF_NO_SHANI");
  if (listed && (off == nullptr || off[0] == '\0' || std::string_view(off) == "0"))
    EXPECT_EQ(&sha256::DefaultKernel(), sha256::ShaNiKernel());
  else
    EXPECT_EQ(&sha256::DefaultKernel(), &sha256::PortableKernel());
}

}  // namespace
}  // namespace lockleaf::crypto
