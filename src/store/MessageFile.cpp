// Reading message files of the three types, with the attachment archive decrypted into
// an unnamed work file and unpacked only when its digest matches; the whole-file helpers.
// Writing is in MessageFileSave.cpp.
#include "store/MessageFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
#include "pubkey/Rsa.h"
#include "store/ArchiveStream.h"
#include "store/FileFailure.h"
#include "store/FileNames.h"
#include "store/MessageArchive.h"
#include "store/MessageText.h"
#include "store/MessageXmlReader.h"
#include "store/OperationSecret.h"
#include "store/StoreError.h"
#include "store/StoreFile.h"

namespace lockleaf::store {
namespace {

namespace cfg = lockleaf::config;
namespace fs = std::filesystem;

// Any exception from the key, Base64 or RSA code becomes a StoreError, so callers have one type to
// handle. LoadMessageFile lets it through, since no text has been decrypted by then.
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

[[noreturn]] void Malformed(std::string_view what) {
  throw StoreError("The message file is not valid: " + std::string(what));
}

// Returns a reference into the caller's MessageFields, valid only as long as that object lives.
// Absent and empty elements get different messages.
const std::string& Required(const std::optional<std::string>& field, std::string_view name) {
  if (!field) Malformed("the element " + std::string(name) + " is missing");
  if (field->empty()) Malformed("the element " + std::string(name) + " has no text");
  return *field;
}

// Accepts every value that fits an int, not just the three known types; LoadMessageFile sorts out
// the rest. Blanks around the number are ignored, so " 1\n" gives 1.
int ParseType(const MessageFields& f) {
  if (!f.hasMessage) Malformed("the element Message is missing");
  std::string_view t = Required(f.type, "Type");
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
    t.remove_suffix(1);
  long long v = 0;
  // The range is checked before the cast, so the cast cannot change the value: 2147483648 parses
  // as a long long but is refused here.
  if (!ParseDecimal(t, v) || v < -2147483648LL || v > 2147483647LL)
    Malformed("Type '" + std::string(t) + "' is not an integer");
  return static_cast<int>(v);
}

}  // namespace

// Parse first, then open the Body, then the archive. Until result.loaded is set a failure leaves
// by exception; after that a StoreError from decrypting or digesting the archive goes into
// result.error, so the text is not lost.
LoadedMessage LoadMessageFile(const fs::path& fileName, const fs::path& tempDir, const LoadOptions& options) {
  LoadedMessage result;
  // The work folder and the file for the decoded Files appear only when Files
  // holds an archive; both are unnamed or go with this call.
  std::optional<WorkFolder> ownWork;
  const WorkFolder* work = options.work;
  // Creates the folder on first use and remembers it. ownWork is declared before the work files
  // and is therefore destroyed after them.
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
  // Returning without setting direct is not an error: the archive then goes to the stored file,
  // and the checks after the parse report whatever is really missing.
  auto startDirect = [&](const MessageFields& soFar) {
    int type = -1;
    try {
      type = ParseType(soFar);
    } catch (const StoreError&) {
      return;  // no Type yet
    }
    if (type == kTypeSent) {
      // Without AESPass or the own key nothing can be decrypted yet. AESPass may still follow
      // Files, so the decision is left until the whole document is read.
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
                   // Throwing here would abandon the parse and with it the text. The flag instead
                   // drops the remaining chunks while the digest runs on, and is turned into an
                   // error after Final.
                   if (!directFailed && !WriteAll(out, chunk)) directFailed = true;
                 });
    direct = true;
  };

  std::uint64_t fileSize = 0, filesRead = 0;
  if (options.progress) {
    std::error_code ec;
    fileSize = fs::file_size(fileName, ec);
  }
  const MessageFields f = ReadMessageFields(
      fileName,
      [&](std::string_view bytes, const MessageFields& soFar) {
        filesRead += bytes.size();
        // bytes are decoded, so they are scaled back to Base64 length, four characters for three
        // bytes: 3000 bytes count as 4000. The minimum keeps done from passing total.
        if (options.progress) options.progress(std::min(fileSize, filesRead / 3 * 4), fileSize);
        // Only the first piece of Files makes the choice. Switching later would split the archive
        // between the two work files.
        if (!decided) {
          decided = true;
          startDirect(soFar);
        }
        if (direct) {
          pump->Update(bytes);
          return;
        }
        // Created with the first piece, so if neither stored nor direct is set after the parse,
        // Files delivered no bytes.
        if (!stored) stored.emplace(WorkFile::Create(workFolder()));
        if (!WriteAll(stored->Descriptor(), bytes)) ThrowFileError("work file");
      },
      FieldsWanted::kAll);

  result.type = ParseType(f);
  // A type such as 7 comes back with its number and loaded still false, before any password or
  // Body is asked for.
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
    // Only type 1 has a password the user could type again; for type 0 the same symptom points to
    // the key or the file.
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
      // Looked at after Final, so that a failed write of a chunk Final itself hands out is noticed
      // too.
      if (directFailed) throw StoreError(std::string(kFileIoError));
    } else if (result.type == kTypePlain) {
      // The stored bytes are already the plain archive, so they are only digested, with no sink
      // and no second copy.
      digest = PumpArchive(stored->Descriptor(), ArchiveCipher::kNone, {}, nullptr);
    } else {
      plainArchive.emplace(WorkFile::Create(workFolder()));
      const int out = plainArchive->Descriptor();
      PassPhrase phrase(cfg::AttachmentKeyPrefix, password.text);
      digest = PumpArchive(stored->Descriptor(), ArchiveCipher::kDecrypt, phrase.View(), [out](std::string_view c) {
        if (!WriteAll(out, c)) ThrowFileError("work file");
      });
      // The encrypted copy is no longer needed; letting it go before unpacking can give its disk
      // space back to the attachments.
      stored.reset();
    }
  } catch (const StoreError& e) {
    result.error = e.what();
    return result;
  }
  // An exact comparison of the two texts: FilesMD5 is neither trimmed nor changed in case here.
  if (digest != filesMd5) {
    result.archiveDamaged = true;
    result.notices.emplace_back(kAttachmentCorrupted);
    return result;
  }
  if (options.progress) options.progress(fileSize, fileSize);
  // plainArchive is set whenever the direct route ran or a stored archive was decrypted. Only a
  // type 2 archive that had to wait is unpacked from stored.
  const WorkFile& archive = plainArchive ? *plainArchive : *stored;
  auto extraction =
      ExtractAttachmentArchive(archive.Descriptor(), tempDir, options.digestAttachments, options.freeSpaceReserve);
  result.attachments = std::move(extraction.extracted);
  result.archiveEntries = std::move(extraction.entries);
  for (auto& notice : extraction.notices) result.notices.push_back(std::move(notice));
  result.archiveError = std::move(extraction.error);
  // An extraction that stopped early leaves this false, though the entries unpacked before it stay
  // in attachments.
  result.archiveOk = result.archiveError.empty();
  return result;
}

int ReadMessageType(const fs::path& fileName, TypeProbe probe) {
  return ParseType(ReadMessageFields(fileName, nullptr,
                                     probe == TypeProbe::kWholeDocument ? FieldsWanted::kTypeOfWholeDocument
                                                                        : FieldsWanted::kTypeAtStart));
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
    // Each word gives up to four bytes, lowest first. 0x3E3DF80A yields 10, 248, 61 and 62: 'A', a
    // dropped byte, 'z', and '0' because 62 % 62 is 0. Bytes left over once the length is reached
    // are discarded.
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
  // The error_code forms do not throw for a file system error: a folder that cannot be opened
  // gives an empty list, and a failure midway ends the list early.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so one entry whose status cannot be read does not end the loop;
    // is_directory is then false and the entry is listed. Links are followed, so a link to a
    // folder is skipped.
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
      // Saved first because close may overwrite errno, and the message should name the failed
      // read.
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

// The target is emptied on opening and filled in place, so a failure midway leaves it incomplete.
// Message files are saved through AtomicFileWriter instead.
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
    // write may take fewer bytes than offered; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a failed write only at close, so its result counts as part of the
  // write.
  if (::close(fd) != 0) ThrowFileError(fileName);
}

}  // namespace lockleaf::store
