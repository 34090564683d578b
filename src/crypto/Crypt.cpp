// TCrypt: pass-phrase encryption of texts, files and in-memory file images,
// and the hex digests. Files are processed in large chunks; since a chunk is a
// whole number of cipher blocks, the bytes equal those of one pass over the
// file with a single partial block at its end.
#include "crypto/Crypt.h"

#include "crypto/PassPhraseKey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <new>
#include <stdexcept>

#include "crypto/AtomicFile.h"
#include "crypto/Hex.h"
#include "crypto/LargeBuffer.h"
#include "crypto/Md5.h"
#include "crypto/Rijndael.h"
#include "crypto/Sha1.h"
#include "crypto/Sha512.h"
#include "crypto/Wipe.h"

namespace lockleaf::crypto {

namespace {

// Encrypts and decrypts texts, files and in-memory bytes with a TRijndael cipher keyed anew for
// each call, and returns digests as hex. The key comes from the TSha1 digest of a pass phrase or,
// for texts, also from a PassPhraseKey. Texts use the cipher's Base64 operations, while files and
// bytes go through Encrypt or Decrypt in the mode the cipher starts with. ProcessFile does the
// file work chunk by chunk and commits its AtomicFile after the last one.
enum class Direction { kEncrypt, kDecrypt };

// Owns one descriptor and closes it when the scope ends, also when an exception ends it. Copying
// is off because two owners would close the same number twice. The -1 of a failed open may be held
// and is not closed.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly size bytes unless the file ends or fails first; returns the count.
std::size_t ReadFully(int fd, std::uint8_t* buf, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    // One read may deliver less than asked for, so the loop goes on from got until the buffer is
    // full.
    const ssize_t n = ::read(fd, buf + got, size - got);
    if (n > 0) {
      got += std::size_t(n);
    } else if (n == 0) {
      // The end of the file does not set errno; ProcessFile clears it beforehand to tell this case
      // from a failed read.
      break;
    } else if (errno != EINTR) {
      // Errors other than EINTR stop here with errno kept for the caller; after EINTR the read is
      // tried again.
      return got;
    }
  }
  return got;
}

// Failure comes back as false, with the message of a standard exception in why unless that is
// null; on success why is not touched. The source is opened and checked before the AtomicFile is
// made, so a missing source fails before the target is involved.
bool ProcessFile(Direction dir, std::string_view passPhrase, const std::filesystem::path& source,
                 const std::filesystem::path& target, std::string* why) noexcept {
  constexpr std::size_t kChunk = std::size_t(2) << 20;  // a multiple of the block size
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  // Declared outside the try block so that the wipe at the end still reaches it after an
  // exception. Memory from aligned_alloc has to go back through free, hence the custom deleter.
  std::unique_ptr<std::uint8_t, Free> buffer;
  bool ok = false;
  try {
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) throw std::runtime_error(FileIoMessage(source, errno));
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) throw std::runtime_error(FileIoMessage(source, errno));
    // The loop relies on st_size, which gives the content length for regular files but not for
    // pipes or devices.
    if (!S_ISREG(st.st_mode)) throw std::runtime_error(FileIoMessage(source, S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    std::uint64_t remaining = std::uint64_t(st.st_size);
    // The size passed to aligned_alloc should be a multiple of the alignment, which holds as both
    // are kChunk.
    buffer.reset(static_cast<std::uint8_t*>(std::aligned_alloc(kChunk, kChunk)));
    if (!buffer) throw std::bad_alloc();
    AdviseHugePages(buffer.get(), kChunk);

    AtomicFile out(target);
    TRijndael cipher;
    cipher.InitFromPassPhrase<TSha1>(passPhrase);
    while (remaining > 0) {
      // A 5 MiB file goes through as chunks of 2, 2 and 1 MiB; an empty one skips the loop and
      // still commits an empty target.
      const std::size_t want = remaining < kChunk ? std::size_t(remaining) : kChunk;
      // A file that ends before its size says is an error, not a shorter result.
      errno = 0;
      if (ReadFully(in.get(), buffer.get(), want) != want)
        throw std::runtime_error(FileIoMessage(source, errno != 0 ? errno : EIO));
      const std::span<std::uint8_t> part(buffer.get(), want);
      if (dir == Direction::kEncrypt)
        cipher.Encrypt(part, part);
      else
        cipher.Decrypt(part, part);
      out.Write(buffer.get(), want);
      remaining -= want;
    }
    cipher.Wipe();
    // Reached only after each chunk was read, processed and written, since a failure jumps to the
    // handlers and skips it.
    out.Commit();
    ok = true;
  } catch (const std::exception& e) {
    // The atomic file's failures already name the target and the cause.
    if (why != nullptr) *why = e.what();
  } catch (...) {
  }
  // Runs after success and failure alike. The whole buffer is cleared because a short last chunk
  // leaves data of the previous one behind it.
  if (buffer) SecureWipe(buffer.get(), kChunk);
  return ok;
}

std::string ProcessBytes(Direction dir, std::string_view passPhrase, std::string_view input) {
  TRijndael cipher;
  cipher.InitFromPassPhrase<TSha1>(passPhrase);
  std::string out;
  // The cipher writes through a span and cannot grow the string, so it gets its full length first;
  // output and input are equally long.
  ResizeLarge(out, input.size());
  const std::span<const std::uint8_t> in(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  const std::span<std::uint8_t> o(reinterpret_cast<std::uint8_t*>(out.data()), out.size());
  if (dir == Direction::kEncrypt)
    cipher.Encrypt(in, o);
  else
    cipher.Decrypt(in, o);
  cipher.Wipe();
  return out;
}

}  // namespace

std::string TCrypt::EncryptText(std::string_view passPhrase, std::string_view plain) {
  // A new cipher starts its chain at the IV. One reused without ResetChain would go on from the
  // previous text, and its result could not be decrypted alone.
  TRijndael cipher;
  cipher.InitFromPassPhrase<TSha1>(passPhrase);
  std::string result = cipher.EncryptToBase64(plain);
  cipher.Wipe();
  return result;
}

std::string TCrypt::DecryptText(std::string_view passPhrase, std::string_view textForm) {
  TRijndael cipher;
  cipher.InitFromPassPhrase<TSha1>(passPhrase);
  std::string result = cipher.DecryptFromBase64(textForm);
  cipher.Wipe();
  return result;
}

std::string TCrypt::EncryptText(const PassPhraseKey& key, std::string_view plain) {
  TRijndael cipher;
  // The key object keys the cipher itself, so this overload needs no pass phrase; the rest runs as
  // in the pass-phrase form.
  key.Key(cipher);
  std::string result = cipher.EncryptToBase64(plain);
  cipher.Wipe();
  return result;
}

std::string TCrypt::DecryptText(const PassPhraseKey& key, std::string_view textForm) {
  TRijndael cipher;
  key.Key(cipher);
  std::string result = cipher.DecryptFromBase64(textForm);
  cipher.Wipe();
  return result;
}

bool TCrypt::EncryptFile(std::string_view passPhrase, const std::filesystem::path& source,
                         const std::filesystem::path& target, std::string* why) noexcept {
  return ProcessFile(Direction::kEncrypt, passPhrase, source, target, why);
}

bool TCrypt::DecryptFile(std::string_view passPhrase, const std::filesystem::path& source,
                         const std::filesystem::path& target, std::string* why) noexcept {
  return ProcessFile(Direction::kDecrypt, passPhrase, source, target, why);
}

std::string TCrypt::EncryptBytes(std::string_view passPhrase, std::string_view plain) {
  return ProcessBytes(Direction::kEncrypt, passPhrase, plain);
}

std::string TCrypt::DecryptBytes(std::string_view passPhrase, std::string_view cipher) {
  return ProcessBytes(Direction::kDecrypt, passPhrase, cipher);
}

std::string TCrypt::Sha512Hex(std::string_view text) {
  TSha512 hash;
  hash.Init();
  hash.UpdateText(text);
  std::uint8_t digest[64];
  hash.Final(digest);
  std::string hex = HexUpper(digest);
  // Clears the binary digest only; the returned hex string is the caller's to wipe if the text was
  // secret.
  SecureWipe(digest, sizeof digest);
  return hex;
}

// The digits are lower case, unlike those of Sha512Hex, which matters when digests are compared as
// strings.
std::string TCrypt::Md5FileHex(const std::filesystem::path& file) { return HexLower(Md5OfFile(file)); }

}  // namespace lockleaf::crypto
