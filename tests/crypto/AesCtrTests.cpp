// AES-CTR: SP 800-38A vectors, a keystream split at any point, the counter's
// carry across bytes, and libcrypto on random inputs, for every block code.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "crypto/AesCtr.h"

namespace lockleaf::crypto {
namespace {

using test::FromHex;
using test::ToHex;

// The view copies nothing, so the string must outlive it. Passing a temporary such as
// In(FromHex(...)) is good only within the same full expression.
std::span<const std::uint8_t> In(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::span<std::uint8_t> Out(std::string& s) { return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()}; }

// The copy takes its length from the argument and not from the block, so callers must pass exactly
// 16 bytes. A shorter text would leave zeros at the end, where the counter is incremented.
AesCtr::CounterBlock Counter(std::string_view sixteen) {
  AesCtr::CounterBlock c{};
  std::copy(sixteen.begin(), sixteen.end(), c.begin());
  return c;
}

std::vector<const aes::Kernels*> AllKernels() {
  std::vector<const aes::Kernels*> k = {&aes::PortableKernels()};
  // The pointer is null where AES-NI cannot be used. The portable code is in the list regardless,
  // so loops over it run at least once.
  if (aes::AesNiKernels()) k.push_back(aes::AesNiKernels());
  return k;
}

// Builds a new AesCtr on each call, so the keystream starts again at the given counter. That is
// why a second call with the same arguments undoes the first.
std::string Apply(const aes::Kernels& k, std::string_view key, std::string_view counter, std::string_view data) {
  AesCtr ctr(In(key), Counter(counter), k);
  std::string out(data.size(), '\0');
  ctr.Apply(In(data), Out(out));
  return out;
}

// Four 16-byte blocks in lower-case hex, the form that ToHex results are compared with directly.
const char* const kPlain =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

TEST(AesCtr, Sp800_38aVectors) {
  struct Case {
    const char* name;
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {"F.5.1", "2b7e151628aed2a6abf7158809cf4f3c",
       "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
       "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
      {"F.5.3", "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
       "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
      {"F.5.5", "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
       "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
  };
  // The last byte is already ff, so the second of the four blocks needs a carry: fdfeff is
  // followed by fdff00, then fdff01 and fdff02.
  const std::string counter = FromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  for (const auto* k : AllKernels()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k->name) + " " + c.name);
      EXPECT_EQ(ToHex(Apply(*k, FromHex(c.key), counter, FromHex(kPlain))), c.cipher);
      // Decryption is the same operation.
      EXPECT_EQ(ToHex(Apply(*k, FromHex(c.key), counter, FromHex(c.cipher))), kPlain);
    }
  }
}

TEST(AesCtr, SplitCallsGiveTheSameStream) {
  std::mt19937_64 rng(7);
  const std::string key = test::RandomBytes(rng, 32);
  const std::string counter = test::RandomBytes(rng, 16);
  const std::string data = test::RandomBytes(rng, 100);
  const std::string whole = Apply(aes::DefaultKernels(), key, counter, data);
  // Each row adds up to 100, the size of the data. The rows cover an empty first call, a block
  // completed by a single byte (15 + 1), cuts on block boundaries, a cut one byte into the second
  // block (17), and an empty call in the middle of a block.
  const std::size_t splits[][3] = {{0, 1, 99}, {15, 1, 84}, {16, 16, 68}, {17, 33, 50}, {5, 0, 95}};
  for (const auto& s : splits) {
    SCOPED_TRACE(std::to_string(s[0]) + "/" + std::to_string(s[1]));
    // One object serves all three pieces of a row, because the position inside the current
    // keystream block has to carry over from call to call. A new object for the next row starts
    // again at the counter.
    AesCtr ctr(In(key), Counter(counter));
    std::string out(data.size(), '\0');
    std::size_t at = 0;
    for (const std::size_t n : s) {
      ctr.Apply(In(data).subspan(at, n), Out(out).subspan(at, n));
      at += n;
    }
    EXPECT_EQ(ToHex(out), ToHex(whole));
  }
}

TEST(AesCtr, AgreesWithLibcrypto) {
  std::mt19937_64 rng(2026);
  // Counters whose low bytes carry into higher ones, and the wrap at 2^128.
  const std::string counters[] = {FromHex("000102030405060708090a0b0cfffffe"),
                                  FromHex("0001020304050607ffffffffffffffff"),
                                  FromHex("ffffffffffffffffffffffffffffffff"), test::RandomBytes(rng, 16)};
  // Sizes lie just below, at and above one block; 4099 is 256 blocks and 3 bytes. The first
  // counter ends in 0cfffffe and becomes 0d000000 only in its third block, so just the sizes from
  // 64 up reach that carry. The next two counters carry in their second block, from size 17 on.
  const std::size_t sizes[] = {1, 15, 16, 17, 64, 1000, 4099};
  const char* const names[] = {"aes-128-ctr", "aes-192-ctr", "aes-256-ctr"};
  for (const auto* k : AllKernels()) {
    for (int bits = 0; bits < 3; ++bits) {
      for (const auto& counter : counters) {
        for (const std::size_t n : sizes) {
          SCOPED_TRACE(std::string(k->name) + " " + names[bits] + " " + ToHex(counter) + " " + std::to_string(n));
          // Despite its name, bits is an index: 0, 1 and 2 give keys of 16, 24 and 32 bytes, in
          // step with names.
          const std::string key = test::RandomBytes(rng, 16 + 8 * std::size_t(bits));
          const std::string data = test::RandomBytes(rng, n);
          EXPECT_EQ(ToHex(Apply(*k, key, counter, data)),
                    ToHex(test::OracleCipher(names[bits], true, key, counter, data)));
        }
      }
    }
  }
}

TEST(AesCtr, InPlaceAndRefusals) {
  std::mt19937_64 rng(3);
  const std::string key = test::RandomBytes(rng, 32);
  const std::string counter = test::RandomBytes(rng, 16);
  std::string data = test::RandomBytes(rng, 50);
  // Computed first, because the in-place call below overwrites data.
  const std::string expected = Apply(aes::DefaultKernels(), key, counter, data);
  AesCtr ctr(In(key), Counter(counter));
  ctr.Apply(In(data), Out(data));
  EXPECT_EQ(ToHex(data), ToHex(expected));

  // One byte less than the 50 bytes of input, so the call must throw.
  std::string shortOut(49, '\0');
  EXPECT_THROW(ctr.Apply(In(data), Out(shortOut)), std::invalid_argument);
  // None of these is 16, 24 or 32 bytes. A 20-byte key is refused here, whereas TRijndael::Init
  // takes 160 bits and fills the key up with zeros.
  for (const std::size_t badKey : {0u, 15u, 20u, 33u})
    EXPECT_THROW(AesCtr(In(std::string(badKey, 'k')), Counter(counter)), std::invalid_argument) << badKey;
}

}  // namespace
}  // namespace lockleaf::crypto
