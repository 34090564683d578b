// SHA-1, SHA-512, MD5 and SHA-256: published vectors, the padding boundaries,
// random inputs fed in random pieces against libcrypto, the hash object
// lifecycle and the whole-file MD5.
#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "crypto/Sha1.h"
#include "crypto/Sha256.h"
#include "crypto/Sha512.h"

namespace lockleaf::crypto {
namespace {

using test::OracleDigest;
using test::ToHex;

// Gives a view of the caller's bytes without copying them, so the text must outlive the span.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Runs one full Init, Update, Final cycle, so a hash object can be reused between calls. With rng
// the pieces are 0 to 299 bytes long; a zero piece makes no progress and simply repeats the loop,
// which also tests an empty Update. Empty data skips Update altogether and checks Final straight
// after Init.
std::string HashWith(THash& h, std::string_view data, std::mt19937_64* rng = nullptr) {
  h.Init();
  std::size_t at = 0;
  while (at < data.size()) {  // random pieces when rng is given
    const std::size_t take = rng ? std::min<std::size_t>(data.size() - at, (*rng)() % 300) : data.size();
    h.Update(Bytes(data.substr(at, take)));
    at += take;
  }
  // HashSize counts bits, so SHA-1's 160 gives a 20-byte buffer. Final writes directly into the
  // string's storage, which must therefore have its full size beforehand.
  std::string out(std::size_t(h.HashSize() / 8), '\0');
  h.Final(std::span(reinterpret_cast<std::uint8_t*>(out.data()), out.size()));
  return ToHex(out);
}

// Md5 does not follow the THash interface: it is ready once constructed, and Final returns the
// digest instead of filling a buffer. HashWith cannot be used for it.
std::string Md5Hex(std::string_view data) {
  Md5 m;
  m.Update(Bytes(data));
  return HexLower(m.Final());
}

std::string Sha256Hex(std::string_view data) { return HexLower(Sha256(Bytes(data))); }

// Its 56 bytes (448 bits) are one too many for a single 64-byte block: 56 + 1 padding byte + 8
// length bytes = 65. The digest therefore needs a second block made of padding alone.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same situation for SHA-512's 128-byte blocks: 112 bytes + 1 + 16 length bytes = 129.
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";

TEST(Digests, PublishedVectors) {
  struct Case {
    const char* algorithm;
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"SHA1", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"SHA1", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"SHA1", k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"SHA1", std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"SHA512", "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a"
       "9ac94fa54ca49f"},
      {"SHA512", k896,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd2654"
       "5e96e55b874be909"},
      {"MD5", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"MD5", "a", "0cc175b9c0f1b6a831c399e269772661"},
      {"MD5", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"MD5", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"MD5", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"MD5", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"MD5", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
      {"SHA256", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"SHA256", k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.algorithm) + " of " + std::to_string(c.input.size()) + " bytes");
    const std::string a = c.algorithm;
    // The algorithm name selects the interface to drive. The last branch takes all other names as
    // SHA-256, so a new algorithm needs its own branch before its vectors are added to the table.
    if (a == "SHA1") {
      TSha1 h;
      EXPECT_EQ(HashWith(h, c.input), c.hex);
    } else if (a == "SHA512") {
      TSha512 h;
      EXPECT_EQ(HashWith(h, c.input), c.hex);
    } else if (a == "MD5") {
      EXPECT_EQ(Md5Hex(c.input), c.hex);
    } else {
      EXPECT_EQ(Sha256Hex(c.input), c.hex);
    }
  }
}

// Lengths around the point where the length field no longer fits in the last
// block, and random lengths fed in random pieces, against libcrypto.
TEST(Digests, MatchLibcryptoAcrossPaddingBoundariesAndPieces) {
  std::mt19937_64 rng(7);
  // For 64-byte blocks 55 is the longest input whose padding still fits (55 + 1 + 8 = 64), and 56
  // spills over. For SHA-512 the same step lies between 111 (111 + 1 + 16 = 128) and 112. 119 and
  // 120 repeat the first step one block later.
  std::vector<std::size_t> lengths = {0, 1, 55, 56, 57, 63, 64, 65, 111, 112, 113, 119, 120, 127, 128, 129, 255, 256};
  for (int i = 0; i < 40; ++i) lengths.push_back(rng() % 5000);
  for (const std::size_t n : lengths) {
    SCOPED_TRACE(n);
    const std::string data = test::RandomBytes(rng, n);
    TSha1 sha1;
    TSha512 sha512;
    // HashWith draws its piece sizes from the same generator as the data, so the two objects see
    // the same input cut at different places.
    EXPECT_EQ(HashWith(sha1, data, &rng), ToHex(OracleDigest("SHA1", data)));
    EXPECT_EQ(HashWith(sha512, data, &rng), ToHex(OracleDigest("SHA512", data)));
    EXPECT_EQ(Md5Hex(data), ToHex(OracleDigest("MD5", data)));
    EXPECT_EQ(Sha256Hex(data), ToHex(OracleDigest("SHA256", data)));
    // MD5 and SHA-256 fed in pieces give the same digest.
    Md5 m;
    Sha256Hasher s;
    // The loop advances by the piece just taken, and pieces of 0 to 199 bytes are possible. Both
    // hashers get identical cuts, so a piece may end anywhere inside a block, and the buffered
    // rest has to carry over to the next Update.
    for (std::size_t at = 0; at < n;) {
      const std::size_t take = std::min<std::size_t>(n - at, rng() % 200);
      m.Update(Bytes(std::string_view(data).substr(at, take)));
      s.Update(Bytes(std::string_view(data).substr(at, take)));
      at += take;
    }
    EXPECT_EQ(HexLower(m.Final()), ToHex(OracleDigest("MD5", data)));
    EXPECT_EQ(HexLower(s.Final()), ToHex(OracleDigest("SHA256", data)));
  }
}

TEST(Digests, ClassValues) {
  TSha1 sha1;
  TSha512 sha512;
  EXPECT_EQ(sha1.Id(), 2);
  EXPECT_EQ(sha1.Algorithm(), "SHA1");
  EXPECT_EQ(sha1.HashSize(), 160);
  EXPECT_EQ(sha512.Id(), 30);
  EXPECT_EQ(sha512.Algorithm(), "SHA512");
  EXPECT_EQ(sha512.HashSize(), 512);
}

TEST(Digests, LifecycleAndErrors) {
  // Both classes are driven through the THash base, so the rules below hold for the interface and
  // not for one algorithm alone.
  std::unique_ptr<THash> hashes[] = {std::make_unique<TSha1>(), std::make_unique<TSha512>()};
  for (auto& h : hashes) {
    SCOPED_TRACE(std::string(h->Algorithm()));
    std::vector<std::uint8_t> out(std::size_t(h->HashSize() / 8));
    const std::string name(h->Algorithm());
    // Use before Init.
    EXPECT_FALSE(h->Initialized());
    // The catch block is needed to check the message text, which EXPECT_THROW alone would not do.
    // ADD_FAILURE covers the path where nothing is thrown.
    try {
      h->UpdateText("x");
      ADD_FAILURE() << "Update before Init did not throw";
    } catch (const EHash& e) {
      EXPECT_STREQ(e.what(), "Hash not initialized");
    }
    EXPECT_THROW(h->Final(out), EHash);
    // Init, an empty text, Final: the digest of no bytes; then uninitialised again.
    h->Init();
    h->UpdateText("");
    h->Final(out);
    EXPECT_EQ(ToHex(std::string(out.begin(), out.end())), ToHex(OracleDigest(name.c_str(), "")));
    // Final ends the cycle: the object must go through Init again before further use, and a second
    // Final throws rather than returning a stale digest.
    EXPECT_FALSE(h->Initialized());
    EXPECT_THROW(h->Final(out), EHash);
    // Init on an initialised object discards what was fed.
    h->Init();
    h->UpdateText("discarded");
    // If this second Init kept the earlier state, the digest would be that of "discardedabc" and
    // the comparison with "abc" would fail.
    h->Init();
    h->UpdateText("abc");
    h->Final(out);
    EXPECT_EQ(ToHex(std::string(out.begin(), out.end())), ToHex(OracleDigest(name.c_str(), "abc")));
    // Wipe leaves it uninitialised.
    h->Init();
    h->Wipe();
    EXPECT_THROW(h->UpdateText("x"), EHash);
  }
}

TEST(Digests, Md5OfFileReadsWholeFilesAndTreatsUnreadableAsEmpty) {
  test::ScratchDir dir;
  std::mt19937_64 rng(3);
  // The sizes include an empty file, exact multiples of 1024 and of one mebibyte, and lengths just
  // off them, so a reader that drops or repeats a partial last chunk is caught.
  for (const std::size_t n : {std::size_t(0), std::size_t(1023), std::size_t(1024), std::size_t(2048),
                              std::size_t(1 << 20), std::size_t((1 << 20) + 77)}) {
    SCOPED_TRACE(n);
    const std::string data = test::RandomBytes(rng, n);
    test::WriteFile(dir / "f", data);
    EXPECT_EQ(HexLower(Md5OfFile(dir / "f")), ToHex(OracleDigest("MD5", data)));
    // For n = 0 this is the important check: an empty file that was read counts as a success and
    // has a value, although its digest equals the one reported for an unreadable file.
    ASSERT_TRUE(Md5OfFileChecked(dir / "f").has_value());
  }
  const std::string empty = ToHex(OracleDigest("MD5", ""));
  EXPECT_EQ(HexLower(Md5OfFile(dir / "missing")), empty);
  EXPECT_EQ(HexLower(Md5OfFile(dir.Path())), empty);  // a folder cannot be read
  EXPECT_FALSE(Md5OfFileChecked(dir / "missing").has_value());
  EXPECT_FALSE(Md5OfFileChecked(dir.Path()).has_value());
}

TEST(Digests, Sha256FileHex) {
  test::ScratchDir dir;
  test::WriteFile(dir / "f", "abc");
  EXPECT_EQ(Sha256FileHex(dir / "f"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // This function throws for a missing file, in contrast to Md5OfFile, which falls back to the
  // empty digest, and Md5OfFileChecked, which returns no value. Callers cannot swap them without
  // changing their error handling.
  EXPECT_THROW(Sha256FileHex(dir / "missing"), std::runtime_error);
}

}  // namespace
}  // namespace lockleaf::crypto
