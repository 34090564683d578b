// lockleaf-cli key generate and rsa encrypt|decrypt, run as processes.
#include <gtest/gtest.h>

#include <filesystem>

#include "pubkey/Rsa.h"
#include "support/Files.h"
#include "support/Json.h"
#include "support/Process.h"

namespace lockleaf::pubkey {
namespace {

using testsupport::ProcessResult;

// Runs the command line program as a separate process and judges it by exit status, output and
// error text. Cli starts it with arguments and input, and Write puts key material into a file for
// the options that take a path. One test passes a generated key through encryption and decryption,
// so each step depends on the output of the one before; the other provokes errors.
class CliProcess : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& content) {
    const std::filesystem::path p = dir_ / name;
    testsupport::WriteFile(p, content);
    return p.string();
  }
  ProcessResult Cli(const std::vector<std::string>& args, const std::string& input = "") {
    return testsupport::RunProcess(LOCKLEAF_CLI, args, input);
  }

  testsupport::ScratchDir dir_;
};

// Reads the field as a JSON string, so even the key size is compared as text.
std::string JsonField(const std::string& json, const std::string& key) {
  return testsupport::Json::Parse(json)[key].string;
}

TEST_F(CliProcess, GeneratedPairEncryptsAndDecrypts) {
  const ProcessResult gen = Cli({"key", "generate", "--bits", "1024"});
  ASSERT_EQ(gen.status, 0) << gen.err;
  EXPECT_EQ(JsonField(gen.out, "keysize"), "1024");
  const std::string modulus = JsonField(gen.out, "modulus");
  const std::string exponent = JsonField(gen.out, "public");
  const std::string privateHex = JsonField(gen.out, "private");
  // 1024 bits are 256 hex digits; the exponent fills one 32-bit word, hence eight digits.
  EXPECT_EQ(modulus.size(), 256u);
  EXPECT_EQ(exponent.size(), 8u);

  for (const char* oaep : {"", "--oaep"}) {
    SCOPED_TRACE(oaep);
    // The explicit length keeps the zero byte and what follows it; without it the string would end
    // after "secret ".
    const std::string message("secret \0 bytes\r\n", 16);
    std::vector<std::string> encrypt = {"rsa", "encrypt", "--keysize", "1024", "--modulus", modulus, "--exponent", exponent};
    // The empty entry stands for the default padding and must not be passed on as an empty
    // argument. Decryption below has to make the same choice.
    if (*oaep) encrypt.push_back(oaep);
    const ProcessResult enc = Cli(encrypt, message);
    ASSERT_EQ(enc.status, 0) << enc.err;
    // 128 bytes make 43 groups of three, the last one padded, and 43 * 4 = 172.
    EXPECT_EQ(enc.out.size(), 172u);  // Base64 of 128 bytes, no line break
    const std::string keyFile = Write("private.txt", privateHex + "\n");
    // Decryption reads the Base64 text leniently: a trailing line break is fine.
    std::vector<std::string> decrypt = {"rsa", "decrypt", "--keysize", "1024", "--modulus", modulus, "--private-file", keyFile};
    if (*oaep) decrypt.push_back(oaep);
    const ProcessResult dec = Cli(decrypt, enc.out + "\n");
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(dec.out, message);
  }
}

TEST_F(CliProcess, ErrorsExitWithTheMessages) {
  const ProcessResult badSize = Cli({"key", "generate", "--bits", "1000"});
  EXPECT_EQ(badSize.status, 1);
  EXPECT_NE(badSize.err.find("Invalid RSA key size"), std::string::npos);

  // 256 digits with a leading 7: a full-length modulus field whose value is 2^1023 - 1. The 118
  // message bytes are one more than PKCS#1 v1.5 padding leaves room for, as 128 - 11 = 117.
  const std::string modulus = "7" + std::string(255, 'F');
  const ProcessResult tooLong =
      Cli({"rsa", "encrypt", "--keysize", "1024", "--modulus", modulus, "--exponent", "3"}, std::string(118, 'x'));
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_NE(tooLong.err.find("RSA message too long"), std::string::npos);
  EXPECT_TRUE(tooLong.out.empty());

  const ProcessResult badHex = Cli({"rsa", "encrypt", "--keysize", "1024", "--modulus", "12G4", "--exponent", "3"}, "x");
  EXPECT_EQ(badHex.status, 1);
  EXPECT_NE(badHex.err.find("Convert error"), std::string::npos);

  // The input "AAAA" decodes to three bytes, while a 1024-bit key works on blocks of 128.
  const std::string keyFile = Write("d.txt", "03");
  const ProcessResult wrongLength =
      Cli({"rsa", "decrypt", "--keysize", "1024", "--modulus", modulus, "--private-file", keyFile}, "AAAA");
  EXPECT_EQ(wrongLength.status, 1);
  EXPECT_NE(wrongLength.err.find("Invalid RSA buffer size"), std::string::npos);

  // A missing option exits with 2, unlike the failed operations above, which exit with 1.
  EXPECT_EQ(Cli({"rsa", "encrypt", "--modulus", "1", "--exponent", "3"}).status, 2);  // no key size
}

}  // namespace
}  // namespace lockleaf::pubkey
