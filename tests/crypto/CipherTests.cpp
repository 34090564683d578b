// The cipher framework: keying (raw and from a pass phrase), the IV rule, CBC
// with its tail rule, 8-bit CFB, the stream operations, the text operations
// and the errors.
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "crypto/Rijndael.h"
#include "LockleafConfig.h"
#include "crypto/Base64.h"
#include "crypto/Sha1.h"

namespace lockleaf::crypto {
namespace {

using test::FromHex;
using test::ToHex;

std::span<const std::uint8_t> In(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
std::span<std::uint8_t> Out(std::string& s) { return {reinterpret_cast<std::uint8_t*>(s.data()), s.size()}; }

// A cipher that supplies only single blocks, so the framework's own mode code
// runs; it borrows the blocks of a TRijndael keyed alike.
class BlockOnlyAes final : public TBlockCipher128 {
 public:
  ~BlockOnlyAes() override { Wipe(); }
  int MaxKeySize() const override { return 256; }
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    CheckInitialized();
    aes_.EncryptBlock(in, out);
  }
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override {
    CheckInitialized();
    aes_.DecryptBlock(in, out);
  }
  void Wipe() noexcept override {
    aes_.Wipe();
    TBlockCipher128::Wipe();
  }

 protected:
  void ExpandKey(std::span<const std::uint8_t> key, int sizeBits) override { aes_.Init(key, sizeBits); }

 private:
  TRijndael aes_{aes::PortableKernels()};
};

std::string Apply(TBlockCipher& c, bool encrypt, std::string_view data) {
  std::string out(data.size(), '\0');
  if (encrypt)
    c.Encrypt(In(data), Out(out));
  else
    c.Decrypt(In(data), Out(out));
  return out;
}

std::string Key20() { return FromHex("934aae49f648ed870c9c421829f4cece6643cf86"); }

// The framework's generic modes and each fast block code give the same bytes,
// including CBC tails and chains continued across calls.
TEST(CipherFramework, GenericModesEqualFastBlockCodes) {
  std::mt19937_64 rng(21);
  std::vector<const aes::Kernels*> kernels = {&aes::PortableKernels()};
  if (aes::AesNiKernels()) kernels.push_back(aes::AesNiKernels());
  for (const std::size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 100, 1000, 4099}) {
    const std::string data = test::RandomBytes(rng, n);
    BlockOnlyAes generic;
    generic.Init(In(Key20()), 160);
    for (const auto mode : {TCipherMode::cmCBC, TCipherMode::cmCFB8bit}) {
      generic.CipherMode = mode;
      generic.ResetChain();
      const std::string first = Apply(generic, true, data);
      const std::string second = Apply(generic, true, data);  // continues the chain
      for (const auto* k : kernels) {
        SCOPED_TRACE(std::string(k->name) + " n=" + std::to_string(n) + " mode=" + std::to_string(int(mode)));
        TRijndael fast(*k);
        fast.CipherMode = mode;
        fast.Init(In(Key20()), 160);
        EXPECT_EQ(generic.IV(), fast.IV());
        EXPECT_EQ(ToHex(Apply(fast, true, data)), ToHex(first));
        EXPECT_EQ(ToHex(Apply(fast, true, data)), ToHex(second));
        EXPECT_EQ(fast.ChainValue(), generic.ChainValue());
        fast.ResetChain();
        EXPECT_EQ(Apply(fast, false, first), data);
      }
    }
  }
}

TEST(CipherFramework, IvIsTheEncryptedZeroBlockUnlessGiven) {
  TRijndael r;
  r.Init(In(Key20()), 160);
  EXPECT_EQ(ToHex(std::string(r.IV().begin(), r.IV().end())), "b547ec9a598bb02e0e5ee6c6e94c502e");
  EXPECT_EQ(r.ChainValue(), r.IV());
  const std::string iv = FromHex("000102030405060708090a0b0c0d0e0f");
  r.Init(In(Key20()), 160, In(iv));
  EXPECT_EQ(ToHex(std::string(r.IV().begin(), r.IV().end())), ToHex(iv));
}

// Below 16 bytes CBC is the tail rule alone: data XOR the encrypted IV.
TEST(CipherFramework, CbcTailRule) {
  TRijndael r;
  r.Init(In(Key20()), 160);
  const std::string data = "fifteen bytes!!";
  ASSERT_EQ(data.size(), 15u);
  const std::string pad = test::OracleEcbBlock(Key20() + std::string(4, '\0'),
                                               std::string(r.IV().begin(), r.IV().end()));
  std::string expect(15, '\0');
  for (int i = 0; i < 15; ++i) expect[std::size_t(i)] = char(data[std::size_t(i)] ^ pad[std::size_t(i)]);
  const std::string out = Apply(r, true, data);
  EXPECT_EQ(ToHex(out), ToHex(expect));
  EXPECT_EQ(ToHex(std::string(r.ChainValue().begin(), r.ChainValue().end())), ToHex(pad));
  r.ResetChain();
  EXPECT_EQ(Apply(r, false, out), data);
}

TEST(CipherFramework, StreamsEqualOnePassOverTheData) {
  std::mt19937_64 rng(8);
  for (const std::size_t n : {0, 15, 8191, 8192, 8193, 16384, 20000}) {
    SCOPED_TRACE(n);
    const std::string data = test::RandomBytes(rng, n);
    TRijndael ref;
    ref.Init(In(Key20()), 160);
    const std::string onePass = Apply(ref, true, data);

    TRijndael r;
    r.Init(In(Key20()), 160);
    std::istringstream src(data);
    std::ostringstream dst;
    EXPECT_EQ(r.EncryptStream(src, dst, n), n);
    EXPECT_EQ(ToHex(dst.str()), ToHex(onePass));

    r.ResetChain();
    std::istringstream csrc(onePass);
    std::ostringstream plain;
    EXPECT_EQ(r.DecryptStream(csrc, plain, n), n);
    EXPECT_EQ(plain.str(), data);
  }
  // A source shorter than the size asked for: the count says what was read.
  TRijndael r;
  r.Init(In(Key20()), 160);
  std::istringstream shortSrc(std::string(100, 'x'));
  std::ostringstream dst;
  EXPECT_EQ(r.EncryptStream(shortSrc, dst, 9000), 100u);
  EXPECT_EQ(dst.str().size(), 100u);
}

TEST(CipherFramework, TextOperations) {
  TRijndael r;
  r.InitFromPassPhrase<TSha1>("mango");
  EXPECT_EQ(r.EncryptToBase64(""), "");
  EXPECT_EQ(r.DecryptFromBase64(""), "");
  r.ResetChain();
  const std::string one = r.EncryptToBase64("A");
  EXPECT_EQ(one, "tw==");
  // Shared prefixes give shared ciphertext prefixes (fresh chain each time).
  r.ResetChain();
  const std::string longer = "common prefix, then one ending";
  const std::string ca = Base64Decode(r.EncryptToBase64(longer));
  r.ResetChain();
  const std::string cb = Base64Decode(r.EncryptToBase64("common prefix, then another"));
  EXPECT_EQ(ca.substr(0, 20), cb.substr(0, 20));
  EXPECT_NE(ca.substr(20, 5), cb.substr(20, 5));
  // Neither operation resets the chain: a second call continues.
  r.ResetChain();
  const std::string both = r.EncryptToBase64("AB");
  r.ResetChain();
  const std::string first = Base64Decode(r.EncryptToBase64("A"));
  const std::string second = Base64Decode(r.EncryptToBase64("B"));
  EXPECT_EQ(Base64Decode(both), first + second);
}

TEST(CipherFramework, PassPhraseKeyingMatchesVectors) {
  const auto vectors = test::LoadJsonFile(std::filesystem::path(config::TestDataDir) / "primitives.json");
  for (const auto& v : vectors["derive"].array) {
    const std::string pp = v["pass_phrase"].string;
    SCOPED_TRACE(pp);
    TRijndael r;
    r.InitFromPassPhrase<TSha1>(pp);
    EXPECT_EQ(r.Rounds(), 12);
    EXPECT_EQ(ToHex(std::string(r.IV().begin(), r.IV().end())), v["iv_hex"].string);
    // The key: the same cipher keyed explicitly with key_hex encrypts alike.
    TRijndael explicitKey;
    explicitKey.Init(In(FromHex(v["key_hex"].string)), 192);
    EXPECT_EQ(explicitKey.IV(), r.IV());
  }
}

// A hash whose digest size the cipher refuses: keying fails with the one message.
class OddHash final : public THash {
 public:
  int Id() const override { return 99; }
  std::string_view Algorithm() const override { return "ODD"; }
  int HashSize() const override { return 6; }
  void Init() override { initialized_ = true; }
  void Final(std::span<std::uint8_t> d) override {
    d[0] = 1;
    initialized_ = false;
  }
  void Wipe() noexcept override { initialized_ = false; }
  void Update(std::span<const std::uint8_t>) override {}
};

TEST(CipherFramework, KeyingErrors) {
  TRijndael r;
  OddHash odd;
  try {
    r.InitFromPassPhrase("x", odd);
    ADD_FAILURE() << "accepted";
  } catch (const ECipher& e) {
    EXPECT_STREQ(e.what(), "Unable to allocate sufficient memory for hash digest");
  }
  EXPECT_FALSE(r.Initialized());
  // Keying twice without Wipe behaves like a fresh object.
  r.InitFromPassPhrase<TSha1>("first");
  std::string scratch(40, 'z');
  r.Encrypt(In(scratch), Out(scratch));
  r.InitFromPassPhrase<TSha1>("mango");
  TRijndael fresh;
  fresh.InitFromPassPhrase<TSha1>("mango");
  EXPECT_EQ(r.ChainValue(), fresh.ChainValue());
  EXPECT_EQ(Apply(r, true, "same text"), Apply(fresh, true, "same text"));
}

TEST(CipherFramework, UseBeforeKeyingAndAfterWipe) {
  TRijndael r;
  std::string buf(20, '\0');
  const auto expectNotInitialized = [&](auto&& op) {
    try {
      op();
      ADD_FAILURE() << "no error";
    } catch (const EBlockCipher& e) {
      EXPECT_STREQ(e.what(), "Cipher not initialized");
    }
  };
  expectNotInitialized([&] { r.ResetChain(); });
  expectNotInitialized([&] { r.EncryptCbc(In(buf), Out(buf)); });
  expectNotInitialized([&] { r.DecryptCbc(In(buf), Out(buf)); });
  expectNotInitialized([&] { r.EncryptCfb8(In(buf), Out(buf)); });
  expectNotInitialized([&] { r.DecryptCfb8(In(buf), Out(buf)); });
  expectNotInitialized([&] { r.EncryptToBase64("x"); });

  r.InitFromPassPhrase<TSha1>("mango");
  r.Wipe();
  const TBlockCipher128::Block ff = [] {
    TBlockCipher128::Block b;
    b.fill(0xFF);
    return b;
  }();
  EXPECT_FALSE(r.Initialized());
  EXPECT_EQ(r.IV(), ff);
  EXPECT_EQ(r.ChainValue(), ff);
  expectNotInitialized([&] { r.ResetChain(); });
  // Modes nothing selects are refused rather than silently run as another mode.
  r.InitFromPassPhrase<TSha1>("mango");
  r.CipherMode = TCipherMode::cmOFB;
  EXPECT_THROW(r.Encrypt(In(buf), Out(buf)), ECipher);
}

}  // namespace
}  // namespace lockleaf::crypto
