// HMAC-SHA-256: the RFC 4231 vectors, libcrypto on random keys and data
// (keys shorter, equal to and longer than a block), incremental updates and
// the constant-time comparison.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <random>

#include "TestSupport.h"
#include "crypto/Hmac.h"

namespace lockleaf::crypto {
namespace {

using test::FromHex;
using test::ToHex;

// The span points into the caller's bytes. Passing a temporary is fine within one call expression,
// but the span must not be kept longer than that.
std::span<const std::uint8_t> In(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string Hex(const HmacSha256Tag& t) { return ToHex({reinterpret_cast<const char*>(t.data()), t.size()}); }

// Computes the expected tag with libcrypto's one-call HMAC, which reports the tag length through
// len. A libcrypto failure throws, so it shows up as an error and not as a wrong tag.
std::string OracleHmac(std::string_view key, std::string_view data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!HMAC(EVP_sha256(), key.data(), int(key.size()), In(data).data(), data.size(), md, &len))
    throw std::runtime_error("HMAC");
  return ToHex({reinterpret_cast<const char*>(md), len});
}

TEST(HmacSha256, Rfc4231Vectors) {
  struct Case {
    const char* name;
    std::string key;
    std::string data;
    const char* tag;  // a prefix where the case is truncated
  };
  // Keys are built with an explicit count or from hex, since they hold non-text bytes. Cases 6 and
  // 7 use 131-byte keys, longer than SHA-256's 64-byte block, so the key is hashed before use.
  const Case cases[] = {
      {"1", std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2", "Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"5", std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {"6", std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7", std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The tag is cut to the length of the expected text. Case 5 lists 32 hex digits, so its first
    // 16 bytes are compared; the other cases list all 64 digits.
    EXPECT_EQ(Hex(HmacSha256Of(In(c.key), In(c.data))).substr(0, std::string_view(c.tag).size()), c.tag);
  }
}

TEST(HmacSha256, AgreesWithLibcrypto) {
  std::mt19937_64 rng(4231);
  // 63, 64 and 65 lie around the block size, where a key stops being padded with zeros and starts
  // being hashed first. Size 0 checks that an empty key is accepted.
  const std::size_t keySizes[] = {0, 1, 32, 63, 64, 65, 200};
  // The inner hash starts with one full key block, so the data meets the usual padding limits: 55
  // bytes fit with their padding, 56 do not, and 119 is 64 + 55.
  const std::size_t dataSizes[] = {0, 1, 55, 56, 64, 119, 1000};
  for (const std::size_t k : keySizes) {
    for (const std::size_t d : dataSizes) {
      SCOPED_TRACE(std::to_string(k) + "/" + std::to_string(d));
      const std::string key = test::RandomBytes(rng, k);
      const std::string data = test::RandomBytes(rng, d);
      EXPECT_EQ(Hex(HmacSha256Of(In(key), In(data))), OracleHmac(key, data));
    }
  }
}

TEST(HmacSha256, UpdatesInPiecesGiveTheWholeTag) {
  std::mt19937_64 rng(9);
  const std::string key = test::RandomBytes(rng, 32);
  const std::string data = test::RandomBytes(rng, 300);
  HmacSha256 mac(In(key));
  std::size_t at = 0;
  // The pieces add up to the 300 data bytes. 1 + 63 fills a block exactly, 64 is a whole block, 0
  // must change nothing, and 100 and 72 end inside or cross blocks. Changed sizes must keep the
  // sum, or the tag would cover other data.
  for (const std::size_t n : {1u, 63u, 64u, 0u, 100u, 72u}) {
    mac.Update(In(data).subspan(at, n));
    at += n;
  }
  EXPECT_EQ(Hex(mac.Final()), OracleHmac(key, data));
}

TEST(HmacSha256, EqualInConstantTime) {
  const std::string a = FromHex("00112233"), same = FromHex("00112233");
  EXPECT_TRUE(EqualInConstantTime(In(a), In(same)));
  EXPECT_TRUE(EqualInConstantTime({}, {}));
  // The others differ in the last bit, in the first bit, by a missing byte and by an extra zero
  // byte. The last two need a length check, since the common bytes are equal. The test checks
  // results, not timing.
  for (const char* other : {"00112232", "80112233", "001122", "0011223300"})
    EXPECT_FALSE(EqualInConstantTime(In(a), In(FromHex(other)))) << other;
}

}  // namespace
}  // namespace lockleaf::crypto
