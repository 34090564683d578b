// lockleaf-cli commands of the cryptography layer: digests of texts and files,
// pass-phrase encryption of standard input (text form) and of files (file form).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <iterator>

#include "CliSupport.h"
#include "Commands.h"
#include "crypto/Crypt.h"
#include "crypto/Hex.h"
#include "crypto/LargeBuffer.h"
#include "crypto/Md5.h"
#include "crypto/Wipe.h"

namespace lockleaf::cli {

namespace {

namespace lcr = lockleaf::crypto;

constexpr const char* kDigestHelp =
    "Usage: lockleaf-cli digest sha512 [--file F | TEXT]\n"
    "       lockleaf-cli digest md5 FILE\n\n"
    "sha512: the SHA-512 digest of TEXT's bytes (or of file F) as 128 upper-case hex digits, one line.\n"
    "md5:    the MD5 digest of FILE as 32 lower-case hex digits, one line.\n";

constexpr const char* kTextHelp =
    "Usage: lockleaf-cli text encrypt --pass-phrase-file F\n"
    "       lockleaf-cli text decrypt --pass-phrase-file F\n\n"
    "encrypt: reads standard input as bytes and writes its text form (Base64, no line break).\n"
    "decrypt: reads a text form from standard input (one trailing line break is ignored)\n"
    "         and writes the plain bytes exactly.\n"
    "F holds the pass phrase (less one trailing line break); it cannot be standard input here.\n";

constexpr const char* kFileHelp =
    "Usage: lockleaf-cli file encrypt --pass-phrase-file F SOURCE TARGET\n"
    "       lockleaf-cli file decrypt --pass-phrase-file F SOURCE TARGET\n\n"
    "Encrypts or decrypts SOURCE into TARGET (same size). TARGET appears only when complete;\n"
    "on failure an existing TARGET is left unchanged. F holds the pass phrase (- for standard input).\n";

std::string Action(std::vector<std::string>& words, const char* group) {
  if (words.empty()) throw UsageError(std::string(group) + ": no action given; see lockleaf-cli " + group + " --help");
  std::string action = words.front();
  words.erase(words.begin());
  return action;
}

std::string ReadBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw CommandError("cannot read " + file);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw CommandError("cannot read " + file);
  return data;
}

// All of standard input, in a buffer sized up front when it is a file.
std::string ReadInput() {
  std::string data;
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    lcr::ReserveLarge(data, std::size_t(st.st_size) + 1);
  constexpr std::size_t kMinRoom = 1 << 16;
  for (;;) {
    if (data.capacity() - data.size() < kMinRoom) lcr::ReserveLarge(data, data.size() + kMinRoom);
    const std::size_t at = data.size();
    data.resize(data.capacity());
    const ssize_t n = ::read(STDIN_FILENO, data.data() + at, data.size() - at);
    data.resize(at + std::size_t(n > 0 ? n : 0));
    if (n == 0) break;
    if (n < 0 && errno != EINTR) throw CommandError("cannot read standard input");
  }
  return data;
}

// Wipes the pass phrase however the command ends.
struct Secret {
  std::string value;
  ~Secret() { lcr::SecureWipe(value); }
};

std::string PassPhraseFile(ArgReader& args) {
  auto file = args.Option("pass-phrase-file");
  if (!file) throw UsageError("--pass-phrase-file F is required");
  return *file;
}

}  // namespace

int RunDigestCommand(Invocation& inv) {
  ArgReader args(inv.words);
  if (args.WantsHelp()) {
    std::cout << kDigestHelp;
    return 0;
  }
  std::vector<std::string> words = inv.words;
  const std::string action = Action(words, "digest");
  ArgReader rest(words);
  if (action == "sha512") {
    const auto file = rest.Option("file");
    const auto positionals = rest.Positionals();
    if (file && !positionals.empty()) throw UsageError("digest sha512: give either --file F or TEXT, not both");
    if (!file && positionals.size() != 1) throw UsageError("digest sha512: give --file F or one TEXT");
    const std::string data = file ? ReadBytes(*file) : positionals.front();
    WriteStdout(lcr::TCrypt::Sha512Hex(data) + "\n");
    return 0;
  }
  if (action == "md5") {
    const auto positionals = rest.Positionals();
    if (positionals.size() != 1) throw UsageError("digest md5: give one FILE");
    const auto digest = lcr::Md5OfFileChecked(positionals.front());
    if (!digest) throw CommandError("cannot read " + positionals.front());
    WriteStdout(lcr::HexLower(*digest) + "\n");
    return 0;
  }
  throw UsageError("digest: unknown action " + action + "; see lockleaf-cli digest --help");
}

int RunTextCommand(Invocation& inv) {
  ArgReader args(inv.words);
  if (args.WantsHelp()) {
    std::cout << kTextHelp;
    return 0;
  }
  std::vector<std::string> words = inv.words;
  const std::string action = Action(words, "text");
  if (action != "encrypt" && action != "decrypt")
    throw UsageError("text: unknown action " + action + "; see lockleaf-cli text --help");
  ArgReader rest(words);
  const std::string passFile = PassPhraseFile(rest);
  if (!rest.Positionals().empty()) throw UsageError("text " + action + ": no arguments expected");
  Secret pass{ReadSecret(passFile, /*stdinBusy=*/true)};
  std::string input = ReadInput();
  if (action == "encrypt") {
    const std::string form = lcr::TCrypt::EncryptText(pass.value, input);
    lcr::SecureWipe(input);
    WriteStdout(form);
  } else {
    if (!input.empty() && input.back() == '\n') {
      input.pop_back();
      if (!input.empty() && input.back() == '\r') input.pop_back();
    }
    std::string plain = lcr::TCrypt::DecryptText(pass.value, input);
    WriteStdout(plain);
    lcr::SecureWipe(plain);
  }
  return 0;
}

int RunFileCommand(Invocation& inv) {
  ArgReader args(inv.words);
  if (args.WantsHelp()) {
    std::cout << kFileHelp;
    return 0;
  }
  std::vector<std::string> words = inv.words;
  const std::string action = Action(words, "file");
  if (action != "encrypt" && action != "decrypt")
    throw UsageError("file: unknown action " + action + "; see lockleaf-cli file --help");
  ArgReader rest(words);
  const std::string passFile = PassPhraseFile(rest);
  const auto positionals = rest.Positionals();
  if (positionals.size() != 2) throw UsageError("file " + action + ": give SOURCE and TARGET");
  Secret pass{ReadSecret(passFile, /*stdinBusy=*/false)};
  const bool ok = action == "encrypt" ? lcr::TCrypt::EncryptFile(pass.value, positionals[0], positionals[1])
                                      : lcr::TCrypt::DecryptFile(pass.value, positionals[0], positionals[1]);
  if (!ok) throw CommandError(std::string(lcr::kFileIoError));
  return 0;
}

}  // namespace lockleaf::cli
