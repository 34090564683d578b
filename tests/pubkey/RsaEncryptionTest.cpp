// RSA encryption and decryption: size limits, buffer rules, error order, and
// interoperation with libcrypto in both directions for both paddings.
#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <functional>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "pubkey/Rsa.h"

namespace lockleaf::pubkey {
namespace {

using testing::Bn;
using testing::ToBn;

// Runs the encryption and decryption calls on 1024-bit pairs and holds the results against fixed
// lengths, exact error texts and libcrypto. The suite generates its two pairs once, and each test
// draws padding from its own seeded generator. The oracle helpers rebuild the private record as a
// libcrypto key, so that ciphertexts can be made on one side and opened on the other. Expected
// failures go through one helper that compares the message text, which makes the order of the
// checks visible: when two things are wrong at once, the text tells which was noticed first.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const noexcept { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const noexcept { EVP_PKEY_CTX_free(c); }
};
using PkeyCtx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

// A libcrypto key from n, e and (for decryption) d.
Pkey OracleKey(const RsaPrivateKey& key) {
  // The parameter builder keeps references to these numbers until the array is built, so they must
  // stay alive beyond that call.
  const Bn n = ToBn(key.Modulus), e = ToBn(key.PublicExponent), d = ToBn(key.PrivateExponent);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e.get());
  OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d.get());
  // The finished array is separate from its builder, which is why both are freed below.
  OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  // Must start as null: fromdata then allocates the key. If it fails, the pointer stays null and
  // the caller gets an empty handle.
  EVP_PKEY* pkey = nullptr;
  EXPECT_EQ(EVP_PKEY_fromdata_init(ctx.get()), 1);
  // The key carries no primes, so libcrypto decrypts with d and n directly, which checks d itself
  // and not the values derived from the primes.
  EXPECT_EQ(EVP_PKEY_fromdata(ctx.get(), &pkey, EVP_PKEY_KEYPAIR, params), 1);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  return Pkey(pkey);
}

// Every selector other than OAEP maps to PKCS #1 v1.5, so callers must pass one of the two known
// values.
int OraclePadding(uint8_t padding) { return padding == RsaPaddingOaep ? RSA_PKCS1_OAEP_PADDING : RSA_PKCS1_PADDING; }

// Encrypts in two calls on one context: with a null output libcrypto only reports the space
// needed, then the second call fills a string of that size.
std::string OracleEncrypt(EVP_PKEY* key, uint8_t padding, const std::string& message) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  EXPECT_EQ(EVP_PKEY_encrypt_init(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), OraclePadding(padding)), 1);
  size_t size = 0;
  EVP_PKEY_encrypt(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  std::string out(size, '\0');
  EXPECT_EQ(EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                             reinterpret_cast<const unsigned char*>(message.data()), message.size()),
            1);
  // The second call replaced the size with the number of bytes written.
  out.resize(size);
  return out;
}

// Returns whether libcrypto accepted the ciphertext. The message is overwritten either way, so its
// content means something only after a true result.
bool OracleDecrypt(EVP_PKEY* key, uint8_t padding, const std::string& ciphertext, std::string& message) {
  PkeyCtx ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
  EXPECT_EQ(EVP_PKEY_decrypt_init(ctx.get()), 1);
  EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx.get(), OraclePadding(padding)), 1);
  size_t size = 0;
  EVP_PKEY_decrypt(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(ciphertext.data()),
                   ciphertext.size());
  // The reported size is an upper bound, as the real message length is known only once the padding
  // is removed; the resize below cuts the string to it.
  message.assign(size, '\0');
  const int ok = EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(message.data()), &size,
                                  reinterpret_cast<const unsigned char*>(ciphertext.data()), ciphertext.size());
  message.resize(size);
  return ok == 1;
}

// Catches the standard base class, so errors raised below the RSA layer, such as the division
// error, can be matched by text as well. An exception outside that hierarchy escapes and fails the
// test.
void ExpectRsaError(const std::function<void()>& action, const char* message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

// The span borrows the string's storage, so the string must outlive every use of it.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Two generated pairs shared by the tests of this file.
class RsaEncryption : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. Both pairs come from one generator in sequence,
  // so they differ from each other yet repeat from run to run.
  static void SetUpTestSuite() {
    SeededRandom rng(1024);
    RsaGenerateKeyPair(rng, pub_, priv_, 1024);
    RsaGenerateKeyPair(rng, otherPub_, otherPriv_, 1024);
  }
  // Static because googletest builds a new fixture object for each test, while the pairs have to
  // survive all of them.
  static RsaPublicKey pub_, otherPub_;
  static RsaPrivateKey priv_, otherPriv_;
  // Belongs to the fixture object, so each test starts again from the same seed and does not
  // depend on which tests ran before it.
  SeededRandom rng_{42};
};
RsaPublicKey RsaEncryption::pub_, RsaEncryption::otherPub_;
RsaPrivateKey RsaEncryption::priv_, RsaEncryption::otherPriv_;

TEST_F(RsaEncryption, MessageLengthLimitsAt1024Bits) {
  struct Case {
    uint8_t padding;
    size_t length;
    bool fits;
  };
  // A 1024-bit modulus has 128 bytes. PKCS #1 v1.5 spends at least 11 of them, leaving 117; OAEP
  // with a 20-byte hash spends 2 * 20 + 2 = 42, leaving 86. Each limit is tried at its value and
  // one above, and the empty message must survive the round trip too.
  const Case cases[] = {
      {RsaPaddingPkcs1, 117, true}, {RsaPaddingPkcs1, 118, false}, {RsaPaddingPkcs1, 0, true},
      {RsaPaddingPkcs1, 110, true}, {RsaPaddingOaep, 86, true},    {RsaPaddingOaep, 87, false},
      {RsaPaddingOaep, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.padding) + "/" + std::to_string(c.length));
    const std::string message(c.length, 'm');
    if (!c.fits) {
      ExpectRsaError([&] { RsaEncryptString(rng_, c.padding, pub_, message); }, "RSA message too long");
      continue;
    }
    const std::string ciphertext = RsaEncryptString(rng_, c.padding, pub_, message);
    // The ciphertext has the width of the modulus, whatever the length of the message.
    EXPECT_EQ(ciphertext.size(), 128u);
    EXPECT_EQ(RsaDecryptString(c.padding, priv_, ciphertext), message);
  }
}

TEST_F(RsaEncryption, InteroperatesWithOracleBothWays) {
  const Pkey oracle = OracleKey(priv_);
  // The last message starts and ends with a zero byte. Its length is given explicitly, since
  // construction from a plain literal would stop at the first zero.
  const std::string messages[] = {"", "A", "the message password of a sent document",
                                  std::string("\0\x01\xFF\x00", 4)};
  for (uint8_t padding : {RsaPaddingPkcs1, RsaPaddingOaep}) {
    for (const std::string& m : messages) {
      SCOPED_TRACE(std::to_string(padding) + ":" + m);
      const std::string ours = RsaEncryptString(rng_, padding, pub_, m);
      std::string decrypted;
      ASSERT_TRUE(OracleDecrypt(oracle.get(), padding, ours, decrypted));
      EXPECT_EQ(decrypted, m);
      const std::string theirs = OracleEncrypt(oracle.get(), padding, m);
      EXPECT_EQ(RsaDecryptString(padding, priv_, theirs), m);
      // Another user's key does not open it.
      ExpectRsaError([&] { RsaDecryptString(padding, otherPriv_, theirs); }, "Invalid RSA message");
    }
  }
}

TEST_F(RsaEncryption, FreshPaddingAndLeadingZeroCiphertexts) {
  const std::string m = "same message";
  const std::string first = RsaEncryptString(rng_, RsaPaddingPkcs1, pub_, m);
  const std::string second = RsaEncryptString(rng_, RsaPaddingPkcs1, pub_, m);
  // The padding bytes are drawn anew for each call, so equal messages must not give equal
  // ciphertexts.
  EXPECT_NE(first, second);
  EXPECT_EQ(RsaDecryptString(RsaPaddingPkcs1, priv_, first), m);
  EXPECT_EQ(RsaDecryptString(RsaPaddingPkcs1, priv_, second), m);
  // Ciphertexts whose number is short still take K bytes, with zeros in front.
  const Pkey oracle = OracleKey(priv_);
  bool seen = false;
  // The modulus has at most 1023 bits, so at least about one ciphertext in 128 (2^1016 of 2^1023)
  // has a zero top byte. Missing it 4000 times in a row has a chance of about e^-31.
  for (int i = 0; i < 4000 && !seen; ++i) {
    const std::string c = RsaEncryptString(rng_, RsaPaddingPkcs1, pub_, m);
    ASSERT_EQ(c.size(), 128u);
    if (c[0] != '\0') continue;
    seen = true;
    std::string decrypted;
    EXPECT_TRUE(OracleDecrypt(oracle.get(), RsaPaddingPkcs1, c, decrypted));
    EXPECT_EQ(decrypted, m);
    EXPECT_EQ(RsaDecryptString(RsaPaddingPkcs1, priv_, c), m);
  }
  // Without this check, a run that met no such ciphertext would pass having tested nothing.
  EXPECT_TRUE(seen);
}

TEST_F(RsaEncryption, BufferRules) {
  const std::string m = "abc";
  std::vector<uint8_t> out(128);
  EXPECT_EQ(RsaEncrypt(rng_, RsaPaddingPkcs1, pub_, Bytes(m), out), 128);
  ExpectRsaError([&] { RsaEncrypt(rng_, RsaPaddingPkcs1, pub_, Bytes(m), {}); }, "Invalid RSA buffer size");
  // A short output gets the first bytes, then the error.
  std::vector<uint8_t> shortOut(100, 0xEE);
  ExpectRsaError([&] { RsaEncrypt(rng_, RsaPaddingPkcs1, pub_, Bytes(m), shortOut); }, "Invalid RSA buffer size");
  // The buffer was filled with EE, so a count below 100 proves that bytes were written before the
  // error was raised.
  EXPECT_NE(std::count(shortOut.begin(), shortOut.end(), 0xEE), 100);

  const std::string c = RsaEncryptString(rng_, RsaPaddingPkcs1, pub_, m);
  std::vector<uint8_t> plain(2);
  // The result is the length of the whole message, not of the copy, so a caller detects a cut
  // message by comparing it with the buffer size.
  EXPECT_EQ(RsaDecrypt(RsaPaddingPkcs1, priv_, Bytes(c), plain), 3);  // full length, cut copy
  EXPECT_EQ(plain[0], 'a');
  EXPECT_EQ(plain[1], 'b');
  // An empty ciphertext is reported as a bad message, whereas 127 or 129 bytes are reported as a
  // bad size.
  ExpectRsaError([&] { RsaDecryptString(RsaPaddingPkcs1, priv_, ""); }, "Invalid RSA message");
  ExpectRsaError([&] { RsaDecryptString(RsaPaddingPkcs1, priv_, c.substr(1)); }, "Invalid RSA buffer size");
  std::string longer = c;
  longer += 'x';
  ExpectRsaError([&] { RsaDecryptString(RsaPaddingPkcs1, priv_, longer); }, "Invalid RSA buffer size");
}

TEST_F(RsaEncryption, SelectorAndKeySizeErrorsInOrder) {
  // Encryption refuses the selector before computing anything: a zero modulus
  // would otherwise raise the division error.
  RsaPublicKey zeroModulus;
  RsaPublicKeyAssignHex(zeroModulus, 1024, "0", "3");
  ExpectRsaError([&] { RsaEncryptString(rng_, 2, zeroModulus, "m"); }, "Invalid RSA encryption type");
  // Decryption runs the private operation first.
  RsaPrivateKey zeroPrivate;
  RsaPrivateKeyAssignHex(zeroPrivate, 1024, "0", "3");
  // Selector and modulus are both bad here; the division error shows that the arithmetic comes
  // before the selector check.
  ExpectRsaError([&] { RsaDecryptString(2, zeroPrivate, std::string(128, 'c')); }, "Division by zero");
  const std::string c = RsaEncryptString(rng_, RsaPaddingPkcs1, pub_, "m");
  // With a working key and ciphertext the arithmetic succeeds, and only then is the selector
  // refused.
  ExpectRsaError([&] { RsaDecryptString(2, priv_, c); }, "Invalid RSA encryption type");

  RsaPublicKey badSize = pub_;
  // Only the size field changes; the numbers are still those of a working pair, so the error can
  // come from nothing else.
  badSize.KeyBits = 1000;
  ExpectRsaError([&] { RsaEncryptString(rng_, RsaPaddingPkcs1, badSize, "m"); }, "Invalid RSA key size");
  RsaPrivateKey badPrivate = priv_;
  badPrivate.KeyBits = 0;
  ExpectRsaError([&] { RsaDecryptString(RsaPaddingPkcs1, badPrivate, c); }, "Invalid RSA key size");
  // A number not below the modulus: the encoded block 00 02 ... exceeds a tiny modulus of full width.
  RsaPublicKey smallModulus;
  // 64 zero digits and 192 ones make 256 digits, the full width for 1024 bits, but the value stays
  // below 2^768. The block's 02 in its second byte puts it above 2^1008.
  std::string smallText(64, '0');
  smallText.append(192, '1');
  RsaPublicKeyAssignHex(smallModulus, 1024, smallText, "3");
  ExpectRsaError([&] { RsaEncryptString(rng_, RsaPaddingPkcs1, smallModulus, "m"); }, "Invalid RSA message");
}

TEST(RsaEncryptionSizes, PasswordFitsEveryOfferedSizeAndTextLength) {
  for (int32_t bits : {1024, 2048, 3072, 4096}) {
    SCOPED_TRACE(bits);
    // A record of the right width is enough for the public operation.
    RsaPublicKey key;
    // A leading 7 followed by F digits gives 2^(bits-1) - 1, which is above any block that starts
    // with 00 02. Encryption only raises to a power, so the modulus need not be a product of two
    // known primes.
    std::string modulus(static_cast<size_t>(bits / 4), 'F');
    modulus[0] = '7';
    RsaPublicKeyAssignHex(key, bits, modulus, "10001");
    SeededRandom rng(static_cast<uint64_t>(bits));
    const std::string c = RsaEncryptString(rng, RsaPaddingPkcs1, key, std::string(110, 'p'));
    EXPECT_EQ(c.size(), static_cast<size_t>(bits / 8));
  }
}

}  // namespace
}  // namespace lockleaf::pubkey
