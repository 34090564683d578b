// Rijndael: FIPS-197 and SP 800-38A vectors, the key-size rule, and the
// portable and AES-NI block code against each other and against libcrypto.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "crypto/Rijndael.h"

namespace lockleaf::crypto {
namespace {

using test::FromHex;
using test::ToHex;

// Drops the length, so a string passed on to a block operation must hold at least 16 bytes.
const std::uint8_t* U(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::span<const std::uint8_t> In(std::string_view s) { return {U(s), s.size()}; }
std::span<std::uint8_t> Out(std::string& s) { return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()}; }

// Every block code this processor can run.
std::vector<const aes::Kernels*> AllKernels() {
  // The portable code comes first and is present on any processor; AES-NI joins it only when its
  // pointer is not null.
  std::vector<const aes::Kernels*> k = {&aes::PortableKernels()};
  if (aes::AesNiKernels()) k.push_back(aes::AesNiKernels());
  return k;
}

// Exceptions from the cipher pass straight through, which the tests on unkeyed objects depend on.
std::string EncryptBlock(TRijndael& c, std::string_view block) {
  std::string out(16, '\0');
  c.EncryptBlock(U(block), reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}
std::string DecryptBlock(TRijndael& c, std::string_view block) {
  std::string out(16, '\0');
  c.DecryptBlock(U(block), reinterpret_cast<std::uint8_t*>(out.data()));
  return out;
}

TEST(Rijndael, Fips197AppendixC) {
  struct Case {
    int bits;
    int rounds;
    const char* cipher;
  };
  // The rounds follow from the key length as bits / 32 + 6, so 192 bits give 6 + 6 = 12.
  const Case cases[] = {{128, 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                        {192, 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                        {256, 14, "8ea2b7ca516745bfeafc49904b496089"}};
  const std::string plain = FromHex("00112233445566778899aabbccddeeff");
  // Holds 32 bytes for all three cases. Init receives the whole span, and the bit count decides
  // how much of it is used: the first 16, 24 or 32 bytes.
  const std::string key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  for (const auto* k : AllKernels()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(k->name) + " " + std::to_string(c.bits));
      TRijndael r(*k);
      r.Init(In(key), c.bits);
      EXPECT_EQ(r.Rounds(), c.rounds);
      EXPECT_EQ(ToHex(EncryptBlock(r, plain)), c.cipher);
      // Decrypts the published ciphertext rather than the output of the line above, so two errors
      // that cancel each other out cannot pass.
      EXPECT_EQ(ToHex(DecryptBlock(r, FromHex(c.cipher))), ToHex(plain));
    }
  }
}

// These values must hold on an object that has not been keyed. Both sizes are in bits, so a
// BlockSize of 128 means 16 bytes.
TEST(Rijndael, ClassValues) {
  TRijndael r;
  EXPECT_EQ(r.Id(), 9);
  EXPECT_EQ(r.Algorithm(), "Rijndael");
  EXPECT_EQ(r.MaxKeySize(), 256);
  EXPECT_EQ(r.BlockSize(), 128);
  EXPECT_EQ(r.CipherMode, TCipherMode::cmCBC);
}

// Key sizes that are not AES key lengths use the next AES length with zero bytes.
TEST(Rijndael, KeySizeRuleExtendsWithZeroBytes) {
  std::mt19937_64 rng(11);
  const std::string key = test::RandomBytes(rng, 32);
  const std::string block = test::RandomBytes(rng, 16);
  struct Case {
    int bits;
    std::size_t aesBytes;  // AES key length used
    std::size_t keptBytes; // key bytes that survive
  };
  // Only whole bytes of the key survive, bits / 8 rounded down, and that byte count picks the AES
  // length. So 100 bits keep 12 bytes and add 4 zeros, 4 bits keep nothing and give an all-zero
  // key, and 132 bits still count as 16 bytes and stay at AES-128, while 200 bits keep 25 bytes
  // and move up to 32.
  const Case cases[] = {{8, 16, 1}, {4, 16, 0}, {100, 16, 12}, {128, 16, 16}, {132, 16, 16},
                        {160, 24, 20}, {192, 24, 24}, {196, 24, 24}, {200, 32, 25}, {256, 32, 32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits);
    TRijndael r;
    // The span is always the full 32 random bytes, even when fewer are kept. Bytes past the kept
    // ones must not reach the key schedule, or the result would differ from the zero-filled key
    // below.
    r.Init(In(key), c.bits);
    std::string expectKey = key.substr(0, c.keptBytes) + std::string(c.aesBytes - c.keptBytes, '\0');
    EXPECT_EQ(ToHex(EncryptBlock(r, block)), ToHex(test::OracleEcbBlock(expectKey, block)));
  }
}

TEST(Rijndael, InvalidKeySizesAreRejected) {
  const std::string key(40, 'k');
  // 0 and -8 are not positive, 6 and 130 are not multiples of 4, and 260 and 264 exceed the
  // maximum of 256. The 40-byte key is long enough for each of them, so the size alone causes the
  // refusal.
  for (const int bits : {0, -8, 6, 130, 260, 264}) {
    SCOPED_TRACE(bits);
    TRijndael r;
    try {
      r.Init(In(key), bits);
      ADD_FAILURE() << "accepted";
    } catch (const ECipher& e) {
      EXPECT_STREQ(e.what(), "Invalid key size");
    }
    // A failed Init must leave a new object unkeyed, not half set up.
    EXPECT_FALSE(r.Initialized());
  }
}

TEST(Rijndael, UnkeyedBlockOperationsRaise) {
  TRijndael r;
  const std::string block(16, '\0');
  EXPECT_THROW(EncryptBlock(r, block), EBlockCipher);
  r.Init(In(std::string(16, 'k')), 128);
  EXPECT_NO_THROW(EncryptBlock(r, block));
  // Wipe has to take the object back to the unkeyed state: the round count drops to 0 and block
  // operations raise again, as they did before Init.
  r.Wipe();
  EXPECT_EQ(r.Rounds(), 0);
  // A try block instead of EXPECT_THROW, so that the message can be checked as well as the type.
  try {
    EncryptBlock(r, block);
    ADD_FAILURE() << "no error after Wipe";
  } catch (const EBlockCipher& e) {
    EXPECT_STREQ(e.what(), "Cipher not initialized");
  }
  EXPECT_THROW(DecryptBlock(r, block), EBlockCipher);
}

// NIST SP 800-38A F.2.3/F.2.4 (CBC-AES192) and F.3.9/F.3.10 (CFB8-AES192).
TEST(Rijndael, Sp800_38aAes192) {
  const std::string key = FromHex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
  const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
  const std::string cbcPlain = FromHex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad"
      "2b417be66c3710");
  const std::string cbcCipher =
      "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e008b0e27988598881d9"
      "20a9e64f5615cd";
  const std::string cfbPlain = FromHex("6bc1bee22e409f96e93d7e117393172aae2d");
  const std::string cfbCipher = "cda2521ef0a905ca44cd057cbf0d47a0678a";
  for (const auto* k : AllKernels()) {
    SCOPED_TRACE(k->name);
    TRijndael r(*k);
    std::string out(cbcPlain.size(), '\0');
    // The IV is passed explicitly because Init otherwise derives one by encrypting a zero block,
    // which would not match the published vectors.
    r.Init(In(key), 192, In(iv));
    r.EncryptCbc(In(cbcPlain), Out(out));
    EXPECT_EQ(ToHex(out), cbcCipher);
    // Encrypting has moved the chain on to the last ciphertext block. Without going back to the
    // IV, the first decrypted block would come out wrong.
    r.ResetChain();
    const std::string c = FromHex(cbcCipher);
    r.DecryptCbc(In(c), Out(out));
    EXPECT_EQ(out, cbcPlain);

    // At 18 bytes the data runs past one block, so for the last two bytes the feedback consists of
    // ciphertext alone, with no IV byte left in it.
    std::string cfb(cfbPlain.size(), '\0');
    r.ResetChain();
    r.EncryptCfb8(In(cfbPlain), Out(cfb));
    EXPECT_EQ(ToHex(cfb), cfbCipher);
    r.ResetChain();
    const std::string cc = FromHex(cfbCipher);
    r.DecryptCfb8(In(cc), Out(cfb));
    EXPECT_EQ(cfb, cfbPlain);
  }
}

// Random keys of the three lengths and random data: each block code's CBC
// (whole blocks) and CFB8 equal libcrypto's, also when the data is processed
// in several calls that continue the chain, and in place.
TEST(Rijndael, BlockCodesMatchLibcrypto) {
  std::mt19937_64 rng(5);
  const char* cbc[] = {"aes-128-cbc", "aes-192-cbc", "aes-256-cbc"};
  const char* cfb8[] = {"aes-128-cfb8", "aes-192-cfb8", "aes-256-cfb8"};
  for (const auto* k : AllKernels()) {
    for (int size = 0; size < 3; ++size) {
      for (int trial = 0; trial < 6; ++trial) {
        const std::size_t keyBytes = 16 + 8 * std::size_t(size);
        const std::string key = test::RandomBytes(rng, keyBytes);
        const std::string iv = test::RandomBytes(rng, 16);
        const std::size_t n = rng() % 3000;
        const std::string data = test::RandomBytes(rng, n);
        // Cuts the data down to whole blocks, for example 2999 bytes to 2992. The framework has
        // its own rule for a shorter CBC tail, so only whole blocks are compared with libcrypto.
        const std::string blocks = data.substr(0, n / 16 * 16);
        SCOPED_TRACE(std::string(k->name) + " key " + std::to_string(keyBytes) + " n " + std::to_string(n));
        TRijndael r(*k);
        r.Init(In(key), int(keyBytes * 8), In(iv));

        // CBC in pieces of whole blocks, in place.
        std::string work = blocks;
        for (std::size_t at = 0; at < work.size();) {
          // Takes 0 to 39 blocks. A zero draw makes an empty call, which must leave the chain
          // alone; the loop then simply draws again. What remains is always a multiple of 16, so
          // the final piece is whole blocks too.
          const std::size_t take = std::min(work.size() - at, 16 * (rng() % 40));
          const std::span<std::uint8_t> part(reinterpret_cast<std::uint8_t*>(work.data()) + at, take);
          r.EncryptCbc(part, part);
          at += take;
        }
        EXPECT_EQ(ToHex(work), ToHex(test::OracleCipher(cbc[size], true, key, iv, blocks)));
        r.ResetChain();
        std::string back(work.size(), '\0');
        // Decrypts in a single call what was encrypted in pieces, so the result must not depend on
        // where the calls were divided.
        r.DecryptCbc(In(work), Out(back));
        EXPECT_EQ(back, blocks);

        // CFB8 in pieces of any length.
        r.ResetChain();
        std::string cfb = data;
        for (std::size_t at = 0; at < cfb.size();) {
          // Pieces of 0 to 699 bytes usually end inside a block, which CFB8 allows because its
          // chain advances one byte at a time.
          const std::size_t take = std::min(cfb.size() - at, std::size_t(rng() % 700));
          const std::span<std::uint8_t> part(reinterpret_cast<std::uint8_t*>(cfb.data()) + at, take);
          r.EncryptCfb8(part, part);
          at += take;
        }
        EXPECT_EQ(ToHex(cfb), ToHex(test::OracleCipher(cfb8[size], true, key, iv, data)));
        r.ResetChain();
        std::string plain = cfb;
        for (std::size_t at = 0; at < plain.size();) {
          // The draw goes up to 4999 while the data has at most 2999 bytes, so the whole text is
          // often decrypted in one call and at other times in several.
          const std::size_t take = std::min(plain.size() - at, std::size_t(rng() % 5000));
          const std::span<std::uint8_t> part(reinterpret_cast<std::uint8_t*>(plain.data()) + at, take);
          // CFB8 decryption feeds back the ciphertext, which this in-place call overwrites with
          // plaintext. Each ciphertext byte must therefore be kept for the chain before its place
          // is written.
          r.DecryptCfb8(part, part);
          at += take;
        }
        EXPECT_EQ(plain, data);
      }
    }
  }
}

}  // namespace
}  // namespace lockleaf::crypto
