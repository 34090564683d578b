// Writing (verified by reading back) and reading message files of the three
// types, with the attachment archive streamed through unnamed work files.
#include "store/MessageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <memory>
#include <optional>
#include <system_error>

#include "LockleafConfig.h"
#include "crypto/Base64.h"
#include "crypto/Crypt.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "crypto/Wipe.h"
#include "pubkey/BigNat.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "store/ArchiveStream.h"
#include "store/AtomicFile.h"
#include "store/FileFailure.h"
#include "store/FileNames.h"
#include "store/MessageArchive.h"
#include "store/MessageKey.h"
#include "store/MessageText.h"
#include "store/MessageXmlReader.h"
#include "store/StoreError.h"
#include "store/StoreFile.h"

namespace lockleaf::store {
namespace {

namespace cfg = lockleaf::config;
namespace fs = std::filesystem;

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

// Bytes of an RSA block under the modulus given in hexadecimal: the length of
// every ciphertext made with it.
std::size_t ModulusBytes(std::string_view hex) {
  while (!hex.empty() && (hex.front() == '0' || hex.front() == ' ')) hex.remove_prefix(1);
  while (!hex.empty() && hex.back() == ' ') hex.remove_suffix(1);
  return (hex.size() + 1) / 2;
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

std::optional<WorkFile> ZipAttachments(std::span<const fs::path> attachments, const WorkFolder& work) {
  if (attachments.empty()) return std::nullopt;
  WorkFile archive = WorkFile::Create(work);
  WriteAttachmentArchive(attachments, archive.Descriptor());
  return archive;
}

namespace {

// Reads the temporary file back on a second thread while it is written: each
// read waits for bytes the writer has finished, so checking costs little more
// than writing. The Files text is decrypted and digested on the way.
class ReadBack {
 public:
  ReadBack(int fd, const crypto::PassPhraseKey* filesKey)
      : fd_(fd), pump_(filesKey ? ArchiveCipher::kDecrypt : ArchiveCipher::kNone, filesKey, nullptr) {
    try {
      reader_ = std::async(std::launch::async, [this] { return Read(); });
    } catch (const std::system_error&) {
      // No second thread: the file is read after the writer has finished.
    }
  }
  ReadBack(const ReadBack&) = delete;
  ReadBack& operator=(const ReadBack&) = delete;
  ~ReadBack() {
    Finish();
    if (reader_.valid()) reader_.wait();
  }

  void Written(std::uint64_t total) {
    {
      const std::lock_guard lock(mutex_);
      written_ = total;
    }
    ready_.notify_one();
  }
  // Everything is written, or the writer gave up.
  void Finish() {
    {
      const std::lock_guard lock(mutex_);
      finished_ = true;
    }
    ready_.notify_one();
  }
  // The fields read back and the MD5 of the decrypted Files (empty without
  // them). Throws the reader's StoreError.
  std::pair<MessageFields, std::string> Result() {
    Finish();
    MessageFields fields = reader_.valid() ? reader_.get() : Read();
    std::string digest = fields.filesHoldArchive ? pump_.Final() : std::string();
    return {std::move(fields), std::move(digest)};
  }

 private:
  MessageFields Read() {
    return ReadMessageFields([this](char* buffer, std::size_t size) { return Next(buffer, size); },
                             [this](std::string_view bytes, const MessageFields&) { pump_.Update(bytes); },
                             false);
  }
  long long Next(char* buffer, std::size_t size) {
    std::uint64_t available = 0;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return written_ > offset_ || finished_; });
      available = written_ - offset_;
    }
    if (available == 0) return 0;
    const long long got = ReadFullAt(fd_, offset_, {buffer, std::min<std::uint64_t>(size, available)});
    if (got > 0) offset_ += std::uint64_t(got);
    return got;
  }

  int fd_;
  ArchivePump pump_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::uint64_t written_ = 0;  // guarded by mutex_
  bool finished_ = false;      // guarded by mutex_
  std::uint64_t offset_ = 0;   // the reader's own
  std::future<MessageFields> reader_;
};

// The message file's bytes on their way to the temporary file, through the
// seam, with the reader told how far they reached.
class MessageWriter {
 public:
  MessageWriter(AtomicFileWriter& out, const SaveSeams& seams, ReadBack& readBack)
      : out_(out), seams_(seams), readBack_(readBack) {}
  void Write(std::string_view bytes) {
    if (seams_.beforeWrite) {
      scratch_.assign(bytes);
      seams_.beforeWrite(offset_, scratch_);
      out_.Write(scratch_);
    } else {
      out_.Write(bytes);
    }
    offset_ += bytes.size();
    readBack_.Written(offset_);
  }

 private:
  AtomicFileWriter& out_;
  const SaveSeams& seams_;
  ReadBack& readBack_;
  std::string scratch_;
  std::uint64_t offset_ = 0;
};

// What a save wrote, to compare with what reading the file back gives.
struct Written {
  int type;
  std::string_view text, aesPass, body, filesMd5;
  const MessageKey* keys;  // null for type 2
  bool hasArchive;
  std::size_t aesPassBytes;  // type 0: RSA ciphertext length of the recipient's key
};

[[noreturn]] void NotSaved(std::string_view why) {
  throw StoreError("The message file was not saved: reading it back " + std::string(why) +
                   ". The previous file is unchanged.");
}

// Compares what was read back, decrypted with the same secrets, with what was written.
void CheckReadBack(ReadBack& readBack, const Written& w) {
  std::pair<MessageFields, std::string> back;
  try {
    back = readBack.Result();
  } catch (const StoreError& e) {
    NotSaved(std::string("failed (") + e.what() + ")");
  }
  const MessageFields& f = back.first;
  if (!f.hasMessage || f.type.value_or("") != std::to_string(w.type)) NotSaved("gave another Type");
  if (f.aesPass.value_or("") != w.aesPass) NotSaved("gave another AESPass");
  if (w.type == kTypeSent && crypto::Base64DecodeLenient(*f.aesPass).size() != w.aesPassBytes)
    NotSaved("gave an AESPass of the wrong length");
  if (f.body.value_or("") != w.body) NotSaved("gave another Body");
  if (f.filesMd5.value_or("") != w.filesMd5) NotSaved("gave another FilesMD5");
  Secret plain;
  if (w.keys != nullptr) {
    plain.text = crypto::TCrypt::DecryptText(w.keys->body, *f.body);
  } else {
    plain.text = *f.body;
  }
  // Decoded by the rules of loading, so that what is saved is what opens.
  const BodyLayout layout = w.type == kTypePlain ? BodyLayout::kXmlBlanks : BodyLayout::kLineBreaks;
  auto decodedText = DecodeBodyText(plain.text, layout);
  Secret decoded(decodedText ? std::move(*decodedText) : std::string());
  if (!decodedText || decoded.text != w.text) NotSaved("gave another text");
  if (!f.hasFiles || f.filesHoldArchive != w.hasArchive) NotSaved("gave other attachments");
  if (w.hasArchive && back.second != w.filesMd5) NotSaved("gave attachments that fail their MD5");
}

}  // namespace

std::vector<std::string> SaveMessageFile(const fs::path& fileName, int type, std::string_view text,
                                         const WorkFile* archive, const MessageSecrets& secrets,
                                         pubkey::RandomSource& random, const SaveSeams& seams) {
  if (type < kTypeSent || type > kTypePlain) throw StoreError("Unknown message type " + std::to_string(type));
  std::vector<std::string> notices;

  std::string aesPass = "None";
  std::size_t aesPassBytes = 0;
  // The keys of the body and the archive: given (a document saved again with the key it
  // was opened with), or made from the password.
  std::optional<MessageKey> made;
  const MessageKey* keys = nullptr;
  if (type == kTypeSent) {
    if (!secrets.recipient) throw StoreError("No recipient key for the message");
    Secret password(GenerateRandomPassword(110, random));
    aesPass = EncryptMessagePassword(*secrets.recipient, password.text, random);
    aesPassBytes = ModulusBytes(secrets.recipient->modulus);
    keys = &made.emplace(MessageKey::FromPassword(password.text));
  } else if (type == kTypePassword) {
    if (secrets.messageKey != nullptr) {
      keys = secrets.messageKey;
    } else {
      // Under an empty password the text would be open to anyone who tries the
      // empty one first, while the file claims a password.
      if (secrets.messagePassword.empty())
        throw StoreError("An empty message password is not accepted: the message file was not saved");
      keys = &made.emplace(MessageKey::FromPassword(secrets.messagePassword));
    }
  }

  Secret plainBody(text.empty() ? std::string(" ") : crypto::Base64Encode(text));
  std::string body;
  if (keys == nullptr) {
    body = plainBody.text;
  } else {
    body = crypto::TCrypt::EncryptText(keys->body, plainBody.text);
  }

  AtomicFileWriter out(fileName);
  const crypto::PassPhraseKey* filesKey = keys ? &keys->attachments : nullptr;
  ReadBack readBack(out.Descriptor(), filesKey);
  MessageWriter w(out, seams, readBack);
  w.Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root>\n  <Message>\n");
  w.Write(Element("Type", std::to_string(type)));
  w.Write(Element("AESPass", aesPass));
  w.Write(Element("Body", body));
  std::string filesMd5 = "None";
  if (archive) {
    // One pass: the plain archive is digested, encrypted (types 0 and 1) and
    // written as Base64, with no second copy on disk.
    w.Write("    <Files>");
    crypto::Base64StreamEncoder encoder;
    std::string base64;
    filesMd5 = PumpArchive(archive->Descriptor(), filesKey ? ArchiveCipher::kEncrypt : ArchiveCipher::kNone,
                           filesKey, [&](std::string_view chunk) {
                             base64.clear();
                             encoder.Update(chunk, base64);
                             w.Write(base64);
                           });
    base64.clear();
    encoder.Final(base64);
    w.Write(base64);
    w.Write("</Files>\n");
  } else {
    w.Write(Element("Files", "None"));
  }
  w.Write(Element("FilesMD5", filesMd5));
  w.Write("  </Message>\n</Root>\n");
  CheckReadBack(readBack, Written{type, text, aesPass, body, filesMd5, keys, archive != nullptr, aesPassBytes});
  out.Commit();
  return notices;
}

void SavePreformattedMessageFile(const fs::path& fileName, std::string_view bytes, const SaveSeams& seams) {
  AtomicFileWriter out(fileName);
  if (seams.beforeWrite) {
    std::string scratch(bytes);
    seams.beforeWrite(0, scratch);
    out.Write(scratch);
  } else {
    out.Write(bytes);
  }
  std::string back(std::min<std::size_t>(bytes.size(), std::size_t(1) << 20), '\0');
  std::uint64_t offset = 0;
  while (offset < bytes.size()) {
    const std::size_t want = std::min<std::size_t>(back.size(), bytes.size() - offset);
    const long long got = ReadFullAt(out.Descriptor(), offset, {back.data(), want});
    if (got < 0) NotSaved("failed (" + std::string(kFileIoError) + ")");
    if (std::size_t(got) != want || std::string_view(back).substr(0, want) != bytes.substr(offset, want))
      NotSaved("gave other bytes");
    offset += want;
  }
  // Nothing may follow what was meant to be written.
  char extra = 0;
  if (ReadFullAt(out.Descriptor(), offset, {&extra, 1}) != 0) NotSaved("gave other bytes");
  out.Commit();
}

LoadedMessage LoadMessageFile(const fs::path& fileName, const fs::path& tempDir, const LoadOptions& options) {
  LoadedMessage result;
  // The work folder and the file for the decoded Files appear only when Files
  // holds an archive; both are unnamed or go with this call.
  std::optional<WorkFolder> ownWork;
  const WorkFolder* work = options.work;
  auto workFolder = [&]() -> const WorkFolder& {
    if (!work) work = &ownWork.emplace();
    return *work;
  };
  // When Type (and for type 0 the AESPass) come before Files, as in every
  // file written here, the archive is decrypted and digested while it is
  // decoded, straight into the plain work file; otherwise it waits in a first
  // work file until the password is known.
  std::optional<WorkFile> stored, plainArchive;
  std::optional<ArchivePump> pump;
  Secret password;
  bool decided = false, direct = false, directFailed = false;
  auto startDirect = [&](const MessageFields& soFar) {
    int type = -1;
    try {
      type = ParseType(soFar);
    } catch (const StoreError&) {
      return;  // no Type yet
    }
    if (type == kTypeSent) {
      if (!soFar.aesPass || soFar.aesPass->empty() || !options.ownKey) return;
      password.text = DecryptMessagePassword(*options.ownKey, *soFar.aesPass);
    } else if (type == kTypePassword) {
      password.text = std::string(options.messagePassword);
    } else if (type != kTypePlain) {
      return;
    }
    plainArchive.emplace(WorkFile::Create(workFolder()));
    const int out = plainArchive->Descriptor();
    std::optional<PassPhrase> phrase;
    if (type != kTypePlain) phrase.emplace(cfg::AttachmentKeyPrefix, password.text);
    // A write error is reported like a failed decryption, after the text.
    pump.emplace(phrase ? ArchiveCipher::kDecrypt : ArchiveCipher::kNone, phrase ? phrase->View() : std::string_view(),
                 [out, &directFailed](std::string_view chunk) {
                   if (!directFailed && !WriteAll(out, chunk)) directFailed = true;
                 });
    direct = true;
  };

  const MessageFields f = ReadMessageFields(
      fileName,
      [&](std::string_view bytes, const MessageFields& soFar) {
        if (!decided) {
          decided = true;
          startDirect(soFar);
        }
        if (direct) {
          pump->Update(bytes);
          return;
        }
        if (!stored) stored.emplace(WorkFile::Create(workFolder()));
        if (!WriteAll(stored->Descriptor(), bytes)) ThrowFileError("work file");
      },
      false);

  result.type = ParseType(f);
  if (result.type < kTypeSent || result.type > kTypePlain) return result;

  if (direct) {
    // The password was derived from the same fields before Files.
  } else if (result.type == kTypeSent) {
    const std::string& aesPass = Required(f.aesPass, "AESPass");
    if (!options.ownKey) throw StoreError("The program password is needed to open this message");
    password.text = DecryptMessagePassword(*options.ownKey, aesPass);
  } else if (result.type == kTypePassword) {
    password.text = std::string(options.messagePassword);
  }

  const std::string& body = Required(f.body, "Body");
  // The decryption of the Body has no check of its own: what a wrong password
  // gives is told from a text by its not being Base64.
  std::optional<std::string> text;
  if (result.type == kTypePlain) {
    text = DecodeBodyText(body, BodyLayout::kXmlBlanks);
    if (!text) throw DamagedMessageError("The message file is damaged: its text is not Base64");
  } else {
    PassPhrase phrase(cfg::BodyKeyPrefix, password.text);
    Secret plain(crypto::TCrypt::DecryptText(phrase.View(), body));
    text = DecodeBodyText(plain.text, BodyLayout::kLineBreaks);
    if (!text && result.type == kTypePassword) throw WrongPasswordError();
    if (!text)
      throw DamagedMessageError(
          "The message does not open with your key: it was written for another key, or the file is damaged");
  }
  result.text = std::move(*text);
  result.textNotUtf8 = !IsUtf8(result.text);

  // The text is readable from here on: later failures are reported beside it.
  result.loaded = true;
  if (!f.hasFiles) {
    result.error = "The message file is not valid: the element Files is missing";
    return result;
  }
  if (!f.filesHoldArchive || (!stored && !direct)) return result;
  result.hasArchive = true;
  if (!f.filesMd5 || f.filesMd5->empty()) {
    result.error = "The message file is not valid: the element FilesMD5 is missing or has no text";
    return result;
  }
  const std::string& filesMd5 = *f.filesMd5;

  // Nothing of the archive is unpacked unless its digest matches.
  std::string digest;
  try {
    if (direct) {
      digest = pump->Final();
      if (directFailed) throw StoreError(std::string(kFileIoError));
    } else if (result.type == kTypePlain) {
      digest = PumpArchive(stored->Descriptor(), ArchiveCipher::kNone, {}, nullptr);
    } else {
      plainArchive.emplace(WorkFile::Create(workFolder()));
      const int out = plainArchive->Descriptor();
      PassPhrase phrase(cfg::AttachmentKeyPrefix, password.text);
      digest = PumpArchive(stored->Descriptor(), ArchiveCipher::kDecrypt, phrase.View(), [out](std::string_view c) {
        if (!WriteAll(out, c)) ThrowFileError("work file");
      });
      stored.reset();
    }
  } catch (const StoreError& e) {
    result.error = e.what();
    return result;
  }
  if (digest != filesMd5) {
    result.archiveDamaged = true;
    result.notices.emplace_back(kAttachmentCorrupted);
    return result;
  }
  const WorkFile& archive = plainArchive ? *plainArchive : *stored;
  auto extraction =
      ExtractAttachmentArchive(archive.Descriptor(), tempDir, options.digestAttachments, options.freeSpaceReserve);
  result.attachments = std::move(extraction.extracted);
  result.archiveEntries = std::move(extraction.entries);
  for (auto& notice : extraction.notices) result.notices.push_back(std::move(notice));
  result.archiveError = std::move(extraction.error);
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
  if (fd < 0) ThrowFileError(fileName);
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ThrowFileError(fileName, err);
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

void WriteFileBytes(std::string_view bytes, const fs::path& fileName) {
  int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) ThrowFileError(fileName);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ThrowFileError(fileName, err);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) ThrowFileError(fileName);
}

}  // namespace lockleaf::store
