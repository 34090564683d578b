// Writing message files of the three types: the attachment archive packed into an
// unnamed work file, streamed through the cipher and Base64 into a temporary file that
// a second thread reads back and checks before it replaces the target.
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
#include <exception>
#include <system_error>
#include <thread>

#include "LockleafConfig.h"
#include "crypto/Base64.h"
#include "crypto/Crypt.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "crypto/Wipe.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "store/ArchiveStream.h"
#include "store/AtomicFile.h"
#include "store/FileFailure.h"
#include "store/MessageArchive.h"
#include "store/MessageKey.h"
#include "store/MessageText.h"
#include "store/MessageXmlReader.h"
#include "store/OperationSecret.h"
#include "store/StoreError.h"
#include "store/StoreFile.h"

namespace lockleaf::store {
namespace {

namespace cfg = lockleaf::config;
namespace fs = std::filesystem;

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

}  // namespace

std::optional<WorkFile> ZipAttachments(std::span<const fs::path> attachments, const WorkFolder& work,
                                       const ProgressHook& progress) {
  if (attachments.empty()) return std::nullopt;
  WorkFile archive = WorkFile::Create(work);
  WriteAttachmentArchive(attachments, archive.Descriptor(), progress);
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
                             FieldsWanted::kAll);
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
  MessageWriter(AtomicFileWriter& out, const SaveSeams& seams, ReadBack& readBack, std::uint64_t expected)
      : out_(out), seams_(seams), readBack_(readBack), expected_(expected) {}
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
    if (seams_.progress) seams_.progress(offset_, std::max(offset_, expected_));
  }

 private:
  AtomicFileWriter& out_;
  const SaveSeams& seams_;
  ReadBack& readBack_;
  std::string scratch_;
  std::uint64_t offset_ = 0;
  std::uint64_t expected_;  // the size the file will about have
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

// Runs the plain archive through a pump with that cipher and key into the
// sink; returns the MD5 of the plain bytes.
using ArchiveFeed = std::function<std::string(ArchiveCipher, const crypto::PassPhraseKey*, const ChunkSink&)>;

// The packer gave up on the archive read so far: the save starts again, with
// the archive packed whole first.
struct PackAgain {};

// The attachments packed on a thread of their own into a work file that the
// save reads as it grows: compressing overlaps encrypting, Base64 and
// writing. Only bytes the packer has flushed are read, and they are final.
class PackedWhileRead {
 public:
  PackedWhileRead(std::span<const fs::path> files, const WorkFolder& work) : file_(WorkFile::Create(work)) {
    packer_ = std::thread([this, files] { Pack(files); });
  }
  PackedWhileRead(const PackedWhileRead&) = delete;
  PackedWhileRead& operator=(const PackedWhileRead&) = delete;
  ~PackedWhileRead() {
    if (packer_.joinable()) packer_.join();
  }

  // Throws PackAgain, or the packer's error (an attachment that cannot be read).
  std::string Feed(ArchiveCipher mode, const crypto::PassPhraseKey* key, const ChunkSink& sink) {
    ArchivePump pump(mode, key, sink);
    constexpr std::size_t kChunk = std::size_t(2) << 20;
    auto buffer = std::make_unique_for_overwrite<char[]>(kChunk);
    std::uint64_t offset = 0;
    for (;;) {
      std::uint64_t available = 0;
      {
        std::unique_lock lock(mutex_);
        grown_.wait(lock, [&] { return published_ > offset || state_ != State::kPacking; });
        if (state_ == State::kFailed) std::rethrow_exception(error_);
        if (state_ == State::kAgain) throw PackAgain{};
        available = published_ - offset;
      }
      if (available == 0) break;
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(available, kChunk));
      const long long got = ReadFullAt(file_.Descriptor(), offset, {buffer.get(), want});
      if (got != static_cast<long long>(want)) {
        crypto::SecureWipe(buffer.get(), kChunk);
        throw StoreError(std::string(kFileIoError));
      }
      pump.Update({buffer.get(), want});
      offset += want;
    }
    crypto::SecureWipe(buffer.get(), kChunk);
    return pump.Final();
  }

 private:
  enum class State { kPacking, kDone, kAgain, kFailed };

  void Pack(std::span<const fs::path> files) {
    State end = State::kDone;
    try {
      const auto outcome = WriteAttachmentArchiveWhileRead(files, file_.Descriptor(), [this](std::uint64_t bytes) {
        {
          const std::lock_guard lock(mutex_);
          published_ = bytes;
        }
        grown_.notify_one();
      });
      if (outcome != ParallelZipOutcome::kWritten) end = State::kAgain;
    } catch (...) {
      const std::lock_guard lock(mutex_);
      error_ = std::current_exception();
      end = State::kFailed;
    }
    {
      const std::lock_guard lock(mutex_);
      state_ = end;
    }
    grown_.notify_one();
  }

  WorkFile file_;
  std::mutex mutex_;
  std::condition_variable grown_;
  std::uint64_t published_ = 0;     // guarded by mutex_
  State state_ = State::kPacking;  // guarded by mutex_
  std::exception_ptr error_;        // guarded by mutex_
  std::thread packer_;              // last: joined before the rest goes
};

// The archive of these files is about as large as they are (less where they compress).
std::uint64_t PlainSizes(std::span<const fs::path> files) {
  std::uint64_t all = 0;
  for (const auto& file : files) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (!ec) all += size;
  }
  return all;
}

// archiveBytes: about how large the plain archive is, for the progress told.
std::vector<std::string> Save(const fs::path& fileName, int type, std::string_view text, const ArchiveFeed* archive,
                              std::uint64_t archiveBytes, const MessageSecrets& secrets, pubkey::RandomSource& random,
                              const SaveSeams& seams) {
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
  // The Files text: the archive padded to whole cipher blocks, as Base64.
  const std::uint64_t filesText = archive ? (archiveBytes + 16) / 3 * 4 + 4 : 0;
  MessageWriter w(out, seams, readBack, 256 + aesPass.size() + body.size() + filesText);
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
    filesMd5 = (*archive)(filesKey ? ArchiveCipher::kEncrypt : ArchiveCipher::kNone,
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

}  // namespace

std::vector<std::string> SaveMessageFile(const fs::path& fileName, int type, std::string_view text,
                                         const WorkFile* archive, const MessageSecrets& secrets,
                                         pubkey::RandomSource& random, const SaveSeams& seams) {
  if (!archive) return Save(fileName, type, text, nullptr, 0, secrets, random, seams);
  const int fd = archive->Descriptor();
  const ArchiveFeed feed = [fd](ArchiveCipher mode, const crypto::PassPhraseKey* key, const ChunkSink& sink) {
    return PumpArchive(fd, mode, key, sink);
  };
  return Save(fileName, type, text, &feed, archive->Size(), secrets, random, seams);
}

std::vector<std::string> SaveMessageFileWithAttachments(const fs::path& fileName, int type, std::string_view text,
                                                        std::span<const fs::path> attachments, const WorkFolder& work,
                                                        const MessageSecrets& secrets, pubkey::RandomSource& random,
                                                        const SaveSeams& seams) {
  if (attachments.empty()) return Save(fileName, type, text, nullptr, 0, secrets, random, seams);
  std::optional<PackedWhileRead> packed;
  try {
    packed.emplace(attachments, work);
  } catch (const std::system_error&) {
    // No thread for the packer: packed first, then saved.
  }
  if (packed) {
    const ArchiveFeed feed = [&packed](ArchiveCipher mode, const crypto::PassPhraseKey* key, const ChunkSink& sink) {
      return packed->Feed(mode, key, sink);
    };
    try {
      return Save(fileName, type, text, &feed, PlainSizes(attachments), secrets, random, seams);
    } catch (const PackAgain&) {
      packed.reset();
    }
  }
  const auto archive = ZipAttachments(attachments, work);
  return SaveMessageFile(fileName, type, text, &*archive, secrets, random, seams);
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

}  // namespace lockleaf::store
