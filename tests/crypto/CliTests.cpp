// lockleaf-cli's digest, text and file commands, run as a separate process.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "crypto/Crypt.h"
#include "support/Process.h"

#ifdef LOCKLEAF_CLI

namespace lockleaf::crypto {
namespace {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::StdinAs;

// Every test here starts the program through this helper, which pairs the arguments with the bytes
// for the child's standard input. Input arrives as a file unless a test asks for StdinAs::kPipe.
// The result keeps exit status, standard output and standard error apart, so a test can require an
// error line and an empty output together.
ProcessResult Cli(const std::vector<std::string>& args, const std::string& input = "",
                  StdinAs stdinAs = StdinAs::kFile) {
  return testsupport::RunProcess(LOCKLEAF_CLI, args, input, stdinAs);
}

TEST(CryptoCli, Digests) {
  test::ScratchDir dir;
  const std::string sha512abc =
      "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C23A3FEEBBD454D4423643CE80E2A"
      "9AC94FA54CA49F\n";
  // The plain form hashes the argument's own characters and --file hashes a file's content. Both
  // must print the same uppercase digits and one line feed, while md5 below takes a file path and
  // prints lowercase.
  EXPECT_EQ(Cli({"digest", "sha512", "abc"}).out, sha512abc);
  test::WriteFile(dir / "abc", "abc");
  EXPECT_EQ(Cli({"digest", "sha512", "--file", (dir / "abc").string()}).out, sha512abc);
  const auto md5 = Cli({"digest", "md5", (dir / "abc").string()});
  EXPECT_EQ(md5.status, 0);
  EXPECT_EQ(md5.out, "900150983cd24fb0d6963f7d28e17f72\n");
  // An unreadable file is an error here, although TCrypt::Md5FileHex answers the digest of no
  // bytes for one. The command therefore has to notice the failure itself.
  const auto missing = Cli({"digest", "md5", (dir / "missing").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "lockleaf-cli: cannot read " + (dir / "missing").string() + "\n");
  EXPECT_EQ(missing.out, "");
  // Status 2 marks a command line that cannot be used, such as an unknown algorithm or a missing
  // operand. Status 1 is kept for a valid command that fails while running.
  EXPECT_EQ(Cli({"digest", "sha1", "abc"}).status, 2);
  EXPECT_EQ(Cli({"digest", "sha512"}).status, 2);
  const auto help = Cli({"digest", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("digest md5 FILE"), std::string::npos);
}

TEST(CryptoCli, TextRoundTrip) {
  test::ScratchDir dir;
  test::WriteFile(dir / "pass", "Orchard-Lantern-58\r\n");  // one trailing line break is not part of it
  const std::string pass = (dir / "pass").string();
  // The explicit length keeps the embedded zero byte: 8 + 2 + 4 + 1 + 4 = 19. Without it the
  // string would end after "zero".
  const std::string plain("line one\r\nzero\0byte", 19);
  const auto enc = Cli({"text", "encrypt", "--pass-phrase-file", pass}, plain);
  EXPECT_EQ(enc.status, 0);
  EXPECT_EQ(enc.out, TCrypt::EncryptText("Orchard-Lantern-58", plain));  // no line break added
  // The added line feed stands for what an editor or shell leaves after the text form; decryption
  // has to ignore it. The piped case below does the same with a carriage return and line feed.
  const auto dec = Cli({"text", "decrypt", "--pass-phrase-file", pass}, enc.out + "\n");
  EXPECT_EQ(dec.status, 0);
  EXPECT_EQ(dec.out, plain);
  // Standard input as a pipe, and a larger text that needs the input buffer to grow.
  const std::string large(300000, 'q');
  const auto piped = Cli({"text", "encrypt", "--pass-phrase-file", pass}, large, StdinAs::kPipe);
  EXPECT_EQ(piped.out, TCrypt::EncryptText("Orchard-Lantern-58", large));
  EXPECT_EQ(Cli({"text", "decrypt", "--pass-phrase-file", pass}, piped.out + "\r\n", StdinAs::kPipe).out, large);
  EXPECT_EQ(Cli({"text", "encrypt", "--pass-phrase-file", "-"}, "x").status, 2);  // stdin carries the data
  EXPECT_EQ(Cli({"text", "encrypt"}, "x").status, 2);
}

TEST(CryptoCli, FileCommandsAndFailure) {
  test::ScratchDir dir;
  test::WriteFile(dir / "pass", "secret\n");
  const std::string pass = (dir / "pass").string();
  const std::string plain = "attachment archive bytes, not a multiple of sixteen";
  test::WriteFile(dir / "plain", plain);
  const auto enc =
      Cli({"file", "encrypt", "--pass-phrase-file", pass, (dir / "plain").string(), (dir / "cipher").string()});
  EXPECT_EQ(enc.status, 0);
  // The expected bytes use "secret" without the file's line feed, so this also checks how the pass
  // phrase file is trimmed. The 51 plain bytes leave 3 beyond the last full block of sixteen.
  EXPECT_EQ(test::ReadFile(dir / "cipher"), TCrypt::EncryptBytes("secret", plain));
  // The pass phrase from standard input.
  const auto dec =
      Cli({"file", "decrypt", "--pass-phrase-file", "-", (dir / "cipher").string(), (dir / "back").string()}, "secret\n");
  EXPECT_EQ(dec.status, 0);
  EXPECT_EQ(test::ReadFile(dir / "back"), plain);
  // A failure: one error line, exit 1, the existing target unchanged.
  const auto fail =
      Cli({"file", "decrypt", "--pass-phrase-file", pass, (dir / "missing").string(), (dir / "back").string()});
  EXPECT_EQ(fail.status, 1);
  EXPECT_EQ(fail.err, "lockleaf-cli: File IO error: " + (dir / "missing").string() + ": No such file or directory\n");
  // The target still holds the result of the successful decryption above, so the failing command
  // must run after it for this check to mean anything.
  EXPECT_EQ(test::ReadFile(dir / "back"), plain);
  EXPECT_EQ(Cli({"file", "encrypt", "--pass-phrase-file", pass, "onlyone"}).status, 2);
}

}  // namespace
}  // namespace lockleaf::crypto

#endif
