// AES key wrap: the RFC 3394 vectors, libcrypto's wrap on random keys, and
// refusal of every wrong key, damaged byte and malformed size.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

#include "TestSupport.h"
#include "crypto/KeyWrap.h"

namespace lockleaf::crypto {
namespace {

using test::FromHex;
using test::ToHex;

std::span<const std::uint8_t> In(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
// Copies the bytes into a string, which both ToHex and In accept, so results can be printed or fed
// back into the next call.
std::string Str(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// The AES-NI pointer is null where those instructions cannot be used, so such a machine tests the
// portable kernels alone. The vectors must hold for each entry in the list.
std::vector<const aes::Kernels*> AllKernels() {
  std::vector<const aes::Kernels*> k = {&aes::PortableKernels()};
  if (aes::AesNiKernels()) k.push_back(aes::AesNiKernels());
  return k;
}

// Wraps with libcrypto to give an independent result. The cipher follows from the key size, and a
// size other than 16 or 24 selects AES-256, so callers must pass 16, 24 or 32 bytes.
std::string OracleWrap(std::string_view kek, std::string_view data) {
  const EVP_CIPHER* type = kek.size() == 16   ? EVP_aes_128_wrap()
                           : kek.size() == 24 ? EVP_aes_192_wrap()
                                              : EVP_aes_256_wrap();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // EVP refuses wrap ciphers unless this flag is set, so it has to come before the init call. The
  // null IV there selects the standard initial value.
  EVP_CIPHER_CTX_set_flags(ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
  // Wrapping adds 8 bytes; the buffer has room for 16 and is cut to the length actually written at
  // the end.
  std::string out(data.size() + 16, '\0');
  int n = 0, m = 0;
  const bool ok = EVP_EncryptInit_ex(ctx, type, nullptr, In(kek).data(), nullptr) == 1 &&
                  EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n, In(data).data(),
                                    int(data.size())) == 1 &&
                  EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &m) == 1;
  // The context is released before the result is tested, so the throw below does not leak it.
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error("EVP key wrap");
  out.resize(std::size_t(n + m));
  return out;
}

// The key and data are the longest the vectors need. Each case takes a prefix of both: 4.1 uses
// the first 16 bytes of each, and 4.6 uses all 32.
const std::string kKek = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
const std::string kData = FromHex("00112233445566778899aabbccddeeff000102030405060708090a0b0c0d0e0f");

TEST(AesKeyWrap, Rfc3394Vectors) {
  struct Case {
    const char* name;
    std::size_t kekBytes;
    std::size_t dataBytes;
    const char* wrapped;
  };
  const Case cases[] = {
      {"4.1", 16, 16, "1fa68b0a8112b447aef34bd8fb5a7b829d3e862371d2cfe5"},
      {"4.2", 24, 16, "96778b25ae6ca435f92b5b97c050aed2468ab8a17ad84e5d"},
      {"4.3", 32, 16, "64e8c3f9ce0f5ba263e9777905818a2a93c8191e7d6e8ae7"},
      {"4.4", 24, 24, "031d33264e15d33268f24ec260743edce1c6c7ddee725a936ba814915c6762d2"},
      {"4.5", 32, 24, "a8f9bc1612c68b3ff6e6f4fbe30e71e4769c8b80a32cb8958cd5d17d6b254da1"},
      {"4.6", 32, 32, "28c9f404c4b810f4cbccb35cfb87f8263f5786e2d80ed326cbc7f0e71a99f43bfb988b9b7a02dd21"},
  };
  for (const auto* k : AllKernels()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k->name) + " " + c.name);
      const std::string kek = kKek.substr(0, c.kekBytes), data = kData.substr(0, c.dataBytes);
      EXPECT_EQ(ToHex(Str(AesKeyWrap(In(kek), In(data), *k))), c.wrapped);
      // Unwrapping returns an optional, so the ASSERT must come before the value is read. Each
      // kernel set has to undo the published result as well as produce it.
      const auto back = AesKeyUnwrap(In(kek), In(FromHex(c.wrapped)), *k);
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(ToHex(Str(*back)), ToHex(data));
    }
  }
}

TEST(AesKeyWrap, AgreesWithLibcrypto) {
  std::mt19937_64 rng(3394);
  for (const std::size_t kekBytes : {16u, 24u, 32u}) {
    // Data sizes are multiples of 8 from 16 upward, the lengths that key wrap accepts. No kernels
    // are passed, so this covers the default choice.
    for (const std::size_t dataBytes : {16u, 24u, 32u, 40u, 64u}) {
      SCOPED_TRACE(std::to_string(kekBytes) + "/" + std::to_string(dataBytes));
      const std::string kek = test::RandomBytes(rng, kekBytes), data = test::RandomBytes(rng, dataBytes);
      EXPECT_EQ(ToHex(Str(AesKeyWrap(In(kek), In(data)))), ToHex(OracleWrap(kek, data)));
    }
  }
}

TEST(AesKeyWrap, RefusesWrongKeysAndDamage) {
  const std::string kek = kKek.substr(0, 24);
  const std::vector<std::uint8_t> wrapped = AesKeyWrap(In(kek), In(kData));
  // The message key of a document: 20 digest bytes and 4 zero bytes. Another
  // pass phrase changes the digest part only.
  std::string otherKek = kek;
  // Index 19 is the last of the 20 digest bytes. A change of a single key bit there must be enough
  // for refusal.
  otherKek[19] ^= 1;
  EXPECT_FALSE(AesKeyUnwrap(In(otherKek), In(Str(wrapped))).has_value());
  EXPECT_FALSE(AesKeyUnwrap(In(kKek.substr(0, 16)), In(Str(wrapped))).has_value());
  // The wrapped form has 32 + 8 = 40 bytes, and flipping the lowest and the highest bit of each
  // gives 80 damaged inputs. The integrity value recovered by unwrapping depends on all of them,
  // so no position may go unnoticed.
  for (std::size_t byte = 0; byte < wrapped.size(); ++byte) {
    for (const int bit : {0, 7}) {
      std::string damaged = Str(wrapped);
      damaged[byte] = char(damaged[byte] ^ (1 << bit));
      EXPECT_FALSE(AesKeyUnwrap(In(kek), In(damaged)).has_value()) << byte << ":" << bit;
    }
  }
  // 0, 8 and 16 bytes are too short, and 39 is not a multiple of 8. 32 is a well-formed size, so
  // it has to be refused by the integrity check and not by its length.
  for (const std::size_t size : {0u, 8u, 16u, 32u, 39u})
    EXPECT_FALSE(AesKeyUnwrap(In(kek), In(Str(wrapped).substr(0, size))).has_value()) << size;
  // One extra byte breaks the multiple of 8, while eight extra bytes give a valid size of 48 and
  // again leave the refusal to the integrity check.
  for (const std::size_t extra : {1u, 8u})
    EXPECT_FALSE(AesKeyUnwrap(In(kek), In(Str(wrapped) + std::string(extra, '\0'))).has_value()) << extra;
  // Bad arguments to wrapping throw, whereas wrapped input that does not verify gives an empty
  // optional. The data here is below the 16-byte minimum, then not a multiple of 8, and last the
  // key is 20 bytes, which is no AES key size.
  EXPECT_THROW(AesKeyWrap(In(kek), In(kData.substr(0, 8))), std::invalid_argument);
  EXPECT_THROW(AesKeyWrap(In(kek), In(kData.substr(0, 20))), std::invalid_argument);
  EXPECT_THROW(AesKeyWrap(In(kek.substr(0, 20)), In(kData)), std::invalid_argument);
}

}  // namespace
}  // namespace lockleaf::crypto
