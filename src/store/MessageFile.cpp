// Writing and reading message files of the three types, with the attachment
// archive streamed between work files in the temporary folder.
#include "store/MessageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <future>
#include <system_error>
#include <memory>

#include "LockleafConfig.h"
#include "crypto/Base64.h"
#include "crypto/Crypt.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "crypto/Wipe.h"
#include "pubkey/BigNat.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "store/AtomicFile.h"
#include "store/FileNames.h"
#include "store/MessageArchive.h"
#include "store/MessageXmlReader.h"
#include "store/StoreError.h"
#include "store/StoreFile.h"

namespace lockleaf::store {
namespace {

namespace cfg = lockleaf::config;
namespace fs = std::filesystem;

constexpr size_t kBase64Chunk = 3 << 20;  // a multiple of 3: whole Base64 groups

void RemoveQuietly(const fs::path& p) noexcept {
  std::error_code ec;
  fs::remove(p, ec);
}

bool IsFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(p, ec));
}

// Secret strings of one operation, wiped when it ends.
struct Secret {
  std::string text;
  Secret() = default;
  explicit Secret(std::string t) : text(std::move(t)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { crypto::SecureWipe(text); }
};

int ParseKeyBits(std::string_view text) {
  long long bits = 0;
  if (!ParseDecimal(text, bits) || bits < 0 || bits > 1 << 20)
    throw StoreError("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<int>(bits);
}

std::string EncryptMessagePassword(const FriendRow& recipient, std::string_view password,
                                   pubkey::RandomSource& random) {
  try {
    pubkey::RsaPublicKey key;
    pubkey::RsaPublicKeyInit(key);
    pubkey::RsaPublicKeyAssignHex(key, ParseKeyBits(recipient.keyLength), recipient.modulus, recipient.publicKey);
    std::string cipher = pubkey::RsaEncryptString(random, pubkey::RsaPaddingPkcs1, key, password);
    pubkey::RsaPublicKeyFinalise(key);
    return crypto::Base64Encode(cipher);
  } catch (const StoreError&) {
    throw;
  } catch (const std::exception& e) {
    throw StoreError(e.what());
  }
}

std::string DecryptMessagePassword(const OwnPrivateKey& own, std::string_view aesPass) {
  try {
    pubkey::RsaPrivateKey key;
    pubkey::RsaPrivateKeyInit(key);
    pubkey::RsaPrivateKeyAssignHex(key, own.keySize, own.modulus, own.privateExponent);
    std::string plain = pubkey::RsaDecryptString(pubkey::RsaPaddingPkcs1, key, crypto::Base64DecodeLenient(aesPass));
    pubkey::RsaPrivateKeyFinalise(key);
    return plain;
  } catch (const std::exception& e) {
    throw StoreError(e.what());
  }
}

// Appends the Base64 text of a file to the XML file in chunks.
void StreamBase64(const fs::path& source, AtomicFileWriter& out) {
  int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw StoreError(std::string(kFileIoError));
  std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
  auto buffer = std::make_unique<char[]>(kBase64Chunk);
  crypto::Base64StreamEncoder encoder;
  std::string text;
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kBase64Chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw StoreError(std::string(kFileIoError));
    }
    if (n == 0) break;
    text.clear();
    encoder.Update({buffer.get(), static_cast<size_t>(n)}, text);
    out.Write(text);
  }
  text.clear();
  encoder.Final(text);
  out.Write(text);
}

std::string Md5Hex(const fs::path& file) {
  auto digest = crypto::Md5OfFile(file);
  return crypto::HexLower({digest.data(), digest.size()});
}

// MD5 of a file on another thread; on the calling thread when none can be started.
std::future<std::string> DigestInBackground(const fs::path& file) {
  try {
    return std::async(std::launch::async, [file] { return Md5Hex(file); });
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, [file] { return Md5Hex(file); });
  }
}

// A folder inside tempDir for unverified files, removed with its content.
class StagingFolder {
 public:
  explicit StagingFolder(const fs::path& tempDir) {
    std::string pattern = (tempDir / ".unverified-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  ~StagingFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  bool Ok() const { return !path_.empty(); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Moves verified files from the staging folder to their place in tempDir,
// replacing files of the same name; drops items whose place is unsafe there.
std::string MoveStagedFiles(std::vector<ExtractedAttachment>& items, const fs::path& tempDir) {
  std::string error;
  std::vector<ExtractedAttachment> kept;
  std::map<fs::path, fs::path> moved;  // staged path -> final path
  for (auto& item : items) {
    auto done = moved.find(item.path);
    if (done == moved.end()) {
      std::error_code ec;
      auto target = MakeArchiveEntryPlace(tempDir, item.name, ec);
      if (!target || ec) continue;
      fs::rename(item.path, *target, ec);
      if (ec) {
        error = std::string(kFileIoError);
        continue;
      }
      done = moved.emplace(item.path, *target).first;
    }
    item.path = done->second;
    kept.push_back(std::move(item));
  }
  items = std::move(kept);
  return error;
}

std::string Element(std::string_view name, std::string_view value) {
  std::string s = "    <";
  s.append(name).append(">").append(value).append("</").append(name).append(">\n");
  return s;
}

[[noreturn]] void Malformed(std::string_view what) {
  throw StoreError("The message file is not valid: " + std::string(what));
}

const std::string& Required(const std::optional<std::string>& field, std::string_view name) {
  if (!field) Malformed("the element " + std::string(name) + " is missing");
  if (field->empty()) Malformed("the element " + std::string(name) + " has no text");
  return *field;
}

int ParseType(const MessageFields& f) {
  if (!f.hasMessage) Malformed("the element Message is missing");
  std::string_view t = Required(f.type, "Type");
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.remove_suffix(1);
  long long v = 0;
  if (!ParseDecimal(t, v) || v < -2147483648LL || v > 2147483647LL)
    Malformed("Type '" + std::string(t) + "' is not an integer");
  return static_cast<int>(v);
}

}  // namespace

bool ZipAttachments(std::span<const fs::path> attachments, const fs::path& tempDir) {
  const auto archive = tempDir / kArchiveWorkFile;
  RemoveQuietly(archive);
  if (attachments.empty()) return false;
  WriteAttachmentArchive(attachments, archive);
  return true;
}

std::vector<std::string> SaveMessageFile(const fs::path& fileName, int type, std::string_view text,
                                         bool hasAttachments, const fs::path& tempDir, const MessageSecrets& secrets,
                                         pubkey::RandomSource& random, bool keepArchive) {
  if (type < kTypeSent || type > kTypePlain) throw StoreError("Unknown message type " + std::to_string(type));
  std::vector<std::string> notices;
  const auto archive = tempDir / kArchiveWorkFile;
  const auto stored = tempDir / kStoredWorkFile;

  Secret password;
  std::string aesPass = "None";
  if (type == kTypeSent) {
    if (!secrets.recipient) throw StoreError("No recipient key for the message");
    password.text = GenerateRandomPassword(110, random);
    aesPass = EncryptMessagePassword(*secrets.recipient, password.text, random);
  } else if (type == kTypePassword) {
    password.text = std::string(secrets.messagePassword);
  }

  Secret plainBody(text.empty() ? std::string(" ") : crypto::Base64Encode(text));
  std::string body;
  if (type == kTypePlain) {
    body = plainBody.text;
  } else {
    PassPhrase phrase(cfg::BodyKeyPrefix, password.text);
    body = crypto::TCrypt::EncryptText(phrase.View(), plainBody.text);
  }

  // The stored archive: encrypted for types 0 and 1, the plain archive for type 2.
  fs::path filesSource;
  std::string filesMd5 = "None";
  if (hasAttachments) {
    // The digest of the plain archive is taken on a second core while the
    // archive is encrypted: both only read it.
    std::future<std::string> digest;
    const bool haveArchive = IsFile(archive);
    if (haveArchive) digest = DigestInBackground(archive);
    if (type == kTypePlain) {
      if (haveArchive) filesSource = archive;
    } else {
      PassPhrase phrase(cfg::AttachmentKeyPrefix, password.text);
      if (crypto::TCrypt::EncryptFile(phrase.View(), archive, stored))
        filesSource = stored;
      else
        notices.emplace_back(kFileIoError);
    }
    if (haveArchive) filesMd5 = digest.get();
  }

  try {
    AtomicFileWriter out(fileName);
    out.Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n  <Message>\n");
    out.Write(Element("Type", std::to_string(type)));
    out.Write(Element("AESPass", aesPass));
    out.Write(Element("Body", body));
    if (filesSource.empty()) {
      out.Write(Element("Files", "None"));
    } else {
      out.Write("    <Files>");
      StreamBase64(filesSource, out);
      out.Write("</Files>\n");
    }
    out.Write(Element("FilesMD5", filesMd5));
    out.Write("  </Message>\n</Root>\n");
    out.Commit();
  } catch (...) {
    RemoveQuietly(stored);
    if (!keepArchive) RemoveQuietly(archive);
    throw;
  }
  RemoveQuietly(stored);
  if (hasAttachments && !keepArchive) RemoveQuietly(archive);
  return notices;
}

LoadedMessage LoadMessageFile(const fs::path& fileName, const fs::path& tempDir, const LoadOptions& options) {
  const auto archive = tempDir / kArchiveWorkFile;
  const auto stored = tempDir / kStoredWorkFile;
  LoadedMessage result;

  MessageFields f;
  try {
    f = ReadMessageFields(fileName, &stored, false);
  } catch (...) {
    RemoveQuietly(stored);
    throw;
  }
  // The decoded archive waits in the work file; every early exit removes it.
  struct StoredGuard {
    const fs::path& p;
    ~StoredGuard() { RemoveQuietly(p); }
  } guard{stored};

  result.type = ParseType(f);
  if (result.type < kTypeSent || result.type > kTypePlain) return result;

  Secret password;
  if (result.type == kTypeSent) {
    const std::string& aesPass = Required(f.aesPass, "AESPass");
    if (!options.ownKey) throw StoreError("The program password is needed to open this message");
    password.text = DecryptMessagePassword(*options.ownKey, aesPass);
  } else if (result.type == kTypePassword) {
    password.text = std::string(options.messagePassword);
  }

  const std::string& body = Required(f.body, "Body");
  if (result.type == kTypePlain) {
    result.text = crypto::Base64DecodeLenient(body);
  } else {
    PassPhrase phrase(cfg::BodyKeyPrefix, password.text);
    Secret plain(crypto::TCrypt::DecryptText(phrase.View(), body));
    result.text = crypto::Base64DecodeLenient(plain.text);
  }

  // The text is readable from here on: later failures are reported beside it.
  result.loaded = true;
  if (!f.hasFiles) {
    result.error = "The message file is not valid: the element Files is missing";
    return result;
  }
  if (!f.filesHoldArchive) return result;
  result.hasArchive = true;
  if (!f.filesMd5 || f.filesMd5->empty()) {
    result.error = "The message file is not valid: the element FilesMD5 is missing or has no text";
    return result;
  }
  const std::string& filesMd5 = *f.filesMd5;

  if (result.type == kTypePlain) {
    std::error_code ec;
    fs::rename(stored, archive, ec);
    if (ec) {
      result.error = std::string(kFileIoError);
      return result;
    }
  } else {
    PassPhrase phrase(cfg::AttachmentKeyPrefix, password.text);
    if (!crypto::TCrypt::DecryptFile(phrase.View(), stored, archive)) {
      RemoveQuietly(archive);
      result.error = std::string(kFileIoError);
      return result;
    }
  }
  RemoveQuietly(stored);

  if (!IsFile(archive)) {
    result.error = std::string(kFileIoError);
    return result;
  }
  // The archive is checked on a second core while it is unpacked into a
  // private folder; only a verified archive's files reach tempDir.
  auto digest = DigestInBackground(archive);
  StagingFolder staging(tempDir);
  auto extraction = staging.Ok() ? ExtractAttachmentArchive(archive, staging.Path(), options.digestAttachments)
                                 : ExtractionResult{};
  if (digest.get() != filesMd5) {
    // The archive stays for inspection until the next save, load or exit.
    result.notices.emplace_back(kAttachmentCorrupted);
    return result;
  }
  if (!staging.Ok()) extraction = ExtractAttachmentArchive(archive, tempDir, options.digestAttachments);
  else result.archiveError = MoveStagedFiles(extraction.extracted, tempDir);
  RemoveQuietly(archive);
  result.attachments = std::move(extraction.extracted);
  if (result.archiveError.empty()) result.archiveError = std::move(extraction.error);
  result.archiveOk = result.archiveError.empty();
  return result;
}

int ReadMessageType(const fs::path& fileName) {
  return ParseType(ReadMessageFields(fileName, nullptr, /*typeOnly=*/true));
}

std::string GenerateRandomPassword(int length, pubkey::RandomSource& random) {
  static constexpr std::string_view kAlphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  static_assert(kAlphabet.size() == 62);
  std::string out;
  if (length <= 0) return out;
  out.reserve(static_cast<size_t>(length));
  // Bytes of 248 and above are dropped: 248 = 4 * 62, so every character is
  // equally likely.
  while (out.size() < static_cast<size_t>(length)) {
    std::uint32_t word = random.RandomWord32();
    for (int i = 0; i < 4 && out.size() < static_cast<size_t>(length); ++i, word >>= 8) {
      const unsigned b = word & 0xFFu;
      if (b < 248) out += kAlphabet[b % 62];
    }
  }
  return out;
}

std::vector<fs::path> ListTempFolder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->is_directory(sec)) continue;
    files.push_back(it->path());
  }
  return files;
}

std::string ReadFileBytes(const fs::path& fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw StoreError(std::string(kFileIoError));
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      throw StoreError(std::string(kFileIoError));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void WriteFileBytes(std::string_view bytes, const fs::path& fileName) {
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw StoreError(std::string(kFileIoError));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      throw StoreError(std::string(kFileIoError));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) throw StoreError(std::string(kFileIoError));
}

}  // namespace lockleaf::store
