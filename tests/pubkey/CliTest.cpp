// lockleaf-cli key generate and rsa encrypt|decrypt, run as processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "pubkey/Rsa.h"

namespace lockleaf::pubkey {
namespace {

namespace fs = std::filesystem;

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

class CliProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lockleaf-pubkey-cli-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Runs the program with the arguments (quoted here) and the given standard input.
  CliResult Cli(const std::string& args, const std::string& input = "") {
    const std::string in = Write("stdin", input);
    const std::string command = std::string("'") + LOCKLEAF_CLI + "' " + args + " <'" + in + "' >'" +
                                (dir_ / "stdout").string() + "' 2>'" + (dir_ / "stderr").string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read("stdout"), Read("stderr")};
  }

  fs::path dir_;
};

std::string JsonField(const std::string& json, const std::string& key) {
  return testing::Json::Parse(json)[key].text;
}

TEST_F(CliProcess, GeneratedPairEncryptsAndDecrypts) {
  const CliResult gen = Cli("key generate --bits 1024");
  ASSERT_EQ(gen.status, 0) << gen.err;
  EXPECT_EQ(JsonField(gen.out, "keysize"), "1024");
  const std::string modulus = JsonField(gen.out, "modulus");
  const std::string exponent = JsonField(gen.out, "public");
  const std::string privateHex = JsonField(gen.out, "private");
  EXPECT_EQ(modulus.size(), 256u);
  EXPECT_EQ(exponent.size(), 8u);

  for (const char* oaep : {"", " --oaep"}) {
    SCOPED_TRACE(oaep);
    const std::string message("secret \0 bytes\r\n", 16);
    const CliResult enc = Cli("rsa encrypt --keysize 1024 --modulus " + modulus + " --exponent " + exponent + oaep, message);
    ASSERT_EQ(enc.status, 0) << enc.err;
    EXPECT_EQ(enc.out.size(), 172u);  // Base64 of 128 bytes, no line break
    const std::string keyFile = Write("private.txt", privateHex + "\n");
    // Decryption reads the Base64 text leniently: a trailing line break is fine.
    const CliResult dec = Cli("rsa decrypt --keysize 1024 --modulus " + modulus + " --private-file '" + keyFile + "'" + oaep,
                        enc.out + "\n");
    ASSERT_EQ(dec.status, 0) << dec.err;
    EXPECT_EQ(dec.out, message);
  }
}

TEST_F(CliProcess, ErrorsExitWithTheMessages) {
  const CliResult badSize = Cli("key generate --bits 1000");
  EXPECT_EQ(badSize.status, 1);
  EXPECT_NE(badSize.err.find("Invalid RSA key size"), std::string::npos);

  const std::string modulus = "7" + std::string(255, 'F');
  const CliResult tooLong = Cli("rsa encrypt --keysize 1024 --modulus " + modulus + " --exponent 3", std::string(118, 'x'));
  EXPECT_EQ(tooLong.status, 1);
  EXPECT_NE(tooLong.err.find("RSA message too long"), std::string::npos);
  EXPECT_TRUE(tooLong.out.empty());

  const CliResult badHex = Cli("rsa encrypt --keysize 1024 --modulus 12G4 --exponent 3", "x");
  EXPECT_EQ(badHex.status, 1);
  EXPECT_NE(badHex.err.find("Convert error"), std::string::npos);

  const std::string keyFile = Write("d.txt", "03");
  const CliResult wrongLength = Cli("rsa decrypt --keysize 1024 --modulus " + modulus + " --private-file '" + keyFile + "'", "AAAA");
  EXPECT_EQ(wrongLength.status, 1);
  EXPECT_NE(wrongLength.err.find("Invalid RSA buffer size"), std::string::npos);

  EXPECT_EQ(Cli("rsa encrypt --modulus 1 --exponent 3").status, 2);  // no key size
}

}  // namespace
}  // namespace lockleaf::pubkey
