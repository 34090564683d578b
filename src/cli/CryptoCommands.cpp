// lockleaf-cli commands of the cryptography layer: digests of texts and files,
// pass-phrase encryption of standard input (text form) and of files (file form).
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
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

// Turns the words after digest, text or file into calls of the cryptography layer and writes the
// result to standard output or a target file. Each handler answers a help request first, splits
// the action from a copy of the words, and checks the arguments before it reads a secret or data.
// text and file share ReadCipherArgs for this, and StdinBytes supplies the input of text. Wrong
// usage throws UsageError; a handler that returns at all returns 0.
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

// Removes the action from words itself, so the ArgReader built afterwards sees just the rest:
// encrypt --pass-phrase-file F becomes --pass-phrase-file F. Callers hand in a copy, which leaves
// inv.words whole.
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

// All of standard input. A regular file is mapped rather than copied (large
// texts are read without a second copy); anything else is read into memory,
// which is wiped afterwards since it may be plain text.
class StdinBytes {
 public:
  StdinBytes() {
    struct stat st {};
    const off_t at = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    // at is -1 for a pipe. Requiring a size above the position also sends an empty file to the
    // read loop, since mmap refuses a length of 0.
    if (::fstat(STDIN_FILENO, &st) == 0 && S_ISREG(st.st_mode) && at >= 0 && st.st_size > at) {
      void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, STDIN_FILENO, 0);
      if (p != MAP_FAILED) {
        map_ = p;
        mapSize_ = std::size_t(st.st_size);
        ::madvise(p, mapSize_, MADV_SEQUENTIAL);
        // The mapping starts at offset 0 because mmap takes only page-aligned offsets, so the part
        // already consumed is skipped here: size 100 and position 30 give a view of 70 bytes.
        view_ = std::string_view(static_cast<const char*>(p) + at, mapSize_ - std::size_t(at));
        return;
      }
    }
    constexpr std::size_t kMinRoom = 1 << 16;
    for (;;) {
      if (copy_.capacity() - copy_.size() < kMinRoom) lcr::ReserveLarge(copy_, copy_.size() + kMinRoom);
      const std::size_t at = copy_.size();
      // read can write only within the string's size, so the string is stretched to its capacity
      // and cut back below to what arrived: 10 bytes held and 5 read leave 15, and an error leaves
      // the 10.
      copy_.resize(copy_.capacity());
      const ssize_t n = ::read(STDIN_FILENO, copy_.data() + at, copy_.size() - at);
      copy_.resize(at + std::size_t(n > 0 ? n : 0));
      if (n == 0) break;
      // An interrupted call falls through and is repeated; the bytes read so far stay.
      if (n < 0 && errno != EINTR) throw CommandError("cannot read standard input");
    }
    // Set after the loop, because growing copy_ can move its buffer and would leave an earlier
    // view dangling.
    view_ = copy_;
  }
  ~StdinBytes() {
    if (map_) ::munmap(map_, mapSize_);
    lcr::SecureWipe(copy_);
  }
  // A copy would unmap the same region twice, and its view_ would still point into the other
  // object.
  StdinBytes(const StdinBytes&) = delete;
  StdinBytes& operator=(const StdinBytes&) = delete;

  // Valid only as long as this object lives.
  std::string_view view() const { return view_; }

 private:
  void* map_ = nullptr;
  std::size_t mapSize_ = 0;
  std::string copy_;
  std::string_view view_;
};

std::string PassPhraseFile(ArgReader& args) {
  auto file = args.Option("pass-phrase-file");
  if (!file) throw UsageError("--pass-phrase-file F is required");
  return *file;
}

// What text and file share: the action (encrypt or decrypt) first, then the
// pass phrase file among the remaining words.
struct CipherArgs {
  std::string action;
  std::string passFile;
  ArgReader rest;
};

// The action is checked before the option, so a misspelt action is reported even when
// --pass-phrase-file is missing too.
CipherArgs ReadCipherArgs(const Invocation& inv, const char* group) {
  std::vector<std::string> words = inv.words;
  std::string action = Action(words, group);
  if (action != "encrypt" && action != "decrypt")
    throw UsageError(std::string(group) + ": unknown action " + action + "; see lockleaf-cli " + group + " --help");
  ArgReader rest(words);
  std::string passFile = PassPhraseFile(rest);
  return {std::move(action), std::move(passFile), std::move(rest)};
}

}  // namespace

int RunDigestCommand(Invocation& inv) {
  if (PrintHelpIfAsked(inv, kDigestHelp)) return 0;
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
    // An empty result stands for a read failure, so it cannot be taken for a digest.
    const auto digest = lcr::Md5OfFileChecked(positionals.front());
    if (!digest) throw CommandError("cannot read " + positionals.front());
    WriteStdout(lcr::HexLower(*digest) + "\n");
    return 0;
  }
  throw UsageError("digest: unknown action " + action + "; see lockleaf-cli digest --help");
}

int RunTextCommand(Invocation& inv) {
  if (PrintHelpIfAsked(inv, kTextHelp)) return 0;
  auto args = ReadCipherArgs(inv, "text");
  if (!args.rest.Positionals().empty()) throw UsageError("text " + args.action + ": no arguments expected");
  SecretText pass{ReadSecret(args.passFile, /*stdinBusy=*/true)};
  const StdinBytes input;
  if (args.action == "encrypt") {
    WriteStdout(lcr::TCrypt::EncryptText(pass.text, input.view()));
  } else {
    std::string_view form = input.view();
    // At most one line break goes: a form ending in CR LF loses both characters, one ending in two
    // LFs keeps the first, and a lone CR stays.
    if (!form.empty() && form.back() == '\n') {
      form.remove_suffix(1);
      if (!form.empty() && form.back() == '\r') form.remove_suffix(1);
    }
    std::string plain = lcr::TCrypt::DecryptText(pass.text, form);
    WriteStdout(plain);
    // The decrypted text is a string of its own, which the destructor of input does not reach.
    lcr::SecureWipe(plain);
  }
  return 0;
}

int RunFileCommand(Invocation& inv) {
  if (PrintHelpIfAsked(inv, kFileHelp)) return 0;
  auto args = ReadCipherArgs(inv, "file");
  const auto positionals = args.rest.Positionals();
  if (positionals.size() != 2) throw UsageError("file " + args.action + ": give SOURCE and TARGET");
  // The data comes from SOURCE here, so standard input is free to carry the pass phrase.
  SecretText pass{ReadSecret(args.passFile, /*stdinBusy=*/false)};
  std::string why;
  const bool ok = args.action == "encrypt" ? lcr::TCrypt::EncryptFile(pass.text, positionals[0], positionals[1], &why)
                                      : lcr::TCrypt::DecryptFile(pass.text, positionals[0], positionals[1], &why);
  // why may come back empty; the general file error then stands in, so the user still gets a
  // message.
  if (!ok) throw CommandError(why.empty() ? std::string(lcr::kFileIoError) : why);
  return 0;
}

}  // namespace lockleaf::cli
