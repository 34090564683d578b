// The encrypted message file: the document text and an optional ZIP archive of
// attachments, under a typed password (type 1), a random password RSA-encrypted
// for one friend (type 0) or no password (type 2). The plain archive lives in
// unnamed work files, never among the user's attachments; the archive and its
// Base64 text are streamed, never held in memory whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/FriendRow.h"
#include "store/WorkFile.h"
#include "store/WorkFolder.h"

namespace lockleaf::pubkey {
class RandomSource;
}

namespace lockleaf::store {

inline constexpr int kTypeSent = 0;      // random password, RSA-encrypted for a friend
inline constexpr int kTypePassword = 1;  // password typed by the user
inline constexpr int kTypePlain = 2;     // no password, Base64 only

// Free space that unpacking attachments always leaves on the file system.
inline constexpr std::uint64_t kFreeSpaceReserve = std::uint64_t(64) << 20;

// What a message file is written with besides the text.
struct MessageKey;

struct MessageSecrets {
  std::string_view messagePassword;     // type 1
  const FriendRow* recipient = nullptr; // type 0: the friend's key texts (RecipientKey)
  // Type 1: the keys of the password instead of the password (a document saved again
  // with the keys it was opened or last saved with).
  const MessageKey* messageKey = nullptr;
};

// The own private key that opens type 0 files (from the loaded key store).
struct OwnPrivateKey {
  int keySize = 0;
  std::string_view modulus;
  std::string_view privateExponent;
};

// How far a long read or write has come: done of total bytes (total an estimate where
// the end is not known beforehand). It may throw to stop the operation; a file being
// written is then removed and the old one stays as it was.
using ProgressHook = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Packs the files, in list order, into a ZIP in an unnamed work file in the
// work folder; each entry is named after the file-name part of its path.
// Returns nothing when the list is empty. Throws StoreError when a file cannot
// be read. The archive serves any number of SaveMessageFile calls. progress counts the
// bytes of the files read.
std::optional<WorkFile> ZipAttachments(std::span<const std::filesystem::path> attachments, const WorkFolder& work,
                                       const ProgressHook& progress = {});

// What callers put between SaveMessageFile and the disk.
struct SaveSeams {
  // Sees each piece of the message file at its offset before it is written (tests).
  std::function<void(std::uint64_t offset, std::string& bytes)> beforeWrite;
  // Told the bytes of the message file written so far, of the size expected.
  ProgressHook progress = {};
};

// Writes a message file of the given type from the document text (UTF-8, CR LF,
// exactly the bytes to store) and the archive made by ZipAttachments (null:
// no attachments). Type 0 draws the message password from random and needs
// secrets.recipient. The file is written under a temporary name beside the
// target, read back and decrypted with the same secrets (text, fields and the
// archive's digest compared) and only then renamed over the target, so a
// failed save leaves the old file untouched.
// Returns the notices to show, in order. Throws StoreError on a bad recipient
// key, on an empty type 1 password (nothing is written then), when the file
// cannot be written, or when the read-back differs.
std::vector<std::string> SaveMessageFile(const std::filesystem::path& fileName, int type,
                                         std::string_view text, const WorkFile* archive,
                                         const MessageSecrets& secrets, pubkey::RandomSource& random,
                                         const SaveSeams& seams = {});

// ZipAttachments and SaveMessageFile in one, with the same bytes: the archive
// is packed into a work file in work while what is packed so far already goes
// on through the cipher and Base64 into the message file. An attachment that
// cannot be read throws as in ZipAttachments, after the checks of the
// secrets. Nothing is kept for a second save.
std::vector<std::string> SaveMessageFileWithAttachments(const std::filesystem::path& fileName, int type,
                                                        std::string_view text,
                                                        std::span<const std::filesystem::path> attachments,
                                                        const WorkFolder& work, const MessageSecrets& secrets,
                                                        pubkey::RandomSource& random, const SaveSeams& seams = {});

// Writes the bytes as they stand as the message file (the editor's text when
// it holds a whole message XML), by the same path as SaveMessageFile: under a
// temporary name beside the target, synced, read back and compared, and only
// then renamed over it. Throws StoreError when the file cannot be written or
// reads back otherwise; the old file is then unchanged.
void SavePreformattedMessageFile(const std::filesystem::path& fileName, std::string_view bytes,
                                 const SaveSeams& seams = {});

struct ExtractedAttachment {
  std::string name;                // entry name in the archive (bytes that are not UTF-8 as "%XX")
  std::filesystem::path path;      // where it was written in tempDir ("name (2).ext" for a taken name)
  std::uint64_t size = 0;
  std::string sha256;              // lower-case hex; empty unless asked for
};

// What became of one entry of the archive. With many entries these add up:
// the place is kept relative to the folder extracted into (a short name
// needs no memory of its own), and PathIn gives it in full.
struct ArchiveEntryOutcome {
  std::string name;                // as in ExtractedAttachment
  std::filesystem::path relative;  // the file or folder written, below the folder; empty when nothing was
  std::string problem;             // why it was not extracted; empty when it was
  bool folder = false;             // a folder entry

  // Where it was written, for the folder given to the extraction; empty when nothing was.
  std::filesystem::path PathIn(const std::filesystem::path& extractedInto) const {
    if (!problem.empty()) return {};
    return relative.empty() ? extractedInto : extractedInto / relative;
  }
};

struct LoadedMessage {
  int type = -1;
  bool loaded = false;   // false for a Type other than 0, 1, 2 (not an error)
  std::string text;      // the bytes as stored
  // The text decoded but is not UTF-8: text holds its raw bytes. Under a
  // password (types 0 and 1) that is a wrong password or a text in another
  // encoding (kWrongPasswordOrEncoding), which the caller asks about before
  // showing it; an archive that passed its MD5 beside it proves the password.
  bool textNotUtf8 = false;
  bool hasArchive = false;  // Files held an archive
  bool archiveOk = false;   // its MD5 matched and it was extracted (an archive that fails its MD5 is never unpacked)
  // The archive failed its MD5 under a password that opened the text: it is
  // damaged, and nothing of it was unpacked (the notice kAttachmentCorrupted).
  bool archiveDamaged = false;
  // Files extracted, in archive order.
  std::vector<ExtractedAttachment> attachments;
  // Every entry of a verified archive, extracted or not; each one not
  // extracted is also named in notices.
  std::vector<ArchiveEntryOutcome> archiveEntries;
  std::vector<std::string> notices;  // to show, in order
  // Set when extraction of a verified archive stopped (a damaged archive, an
  // entry larger than declared, too little free space, a write failure): the
  // entries before it are extracted; the caller reports it as an error after
  // showing the text.
  std::string archiveError;
  // Set when the load failed after the text was decrypted (no Files or FilesMD5
  // element, the archive could not be decrypted or moved): text is valid, nothing
  // was extracted; the caller shows the text and then this error.
  std::string error;
};

struct LoadOptions {
  std::string_view messagePassword;  // type 1
  const OwnPrivateKey* ownKey = nullptr;  // type 0
  bool digestAttachments = false;         // fill ExtractedAttachment::sha256
  // Unpacking stops before the attachments would leave less free than this.
  std::uint64_t freeSpaceReserve = kFreeSpaceReserve;
  // Where the unnamed work files go; null: a work folder of this call in
  // WorkFolder::DefaultParent().
  const WorkFolder* work = nullptr;
  // Told the bytes of the file read so far, of its size; once more before unpacking.
  ProgressHook progress = {};
};

// Reads a message file; the archive is decrypted into an unnamed work file
// while its MD5 is taken, and only an archive whose MD5 matches is extracted
// into tempDir (0600, never replacing a file: a taken name is numbered).
// Entries that are links, or that would land outside tempDir or through a
// link, are not extracted and are named in the notices.
// The editor then lists tempDir with ListTempFolder. The decrypted Body must
// be well-formed Base64 before it is decoded: a type 1 message where it is not
// throws WrongPasswordError, a type 0 or 2 message DamagedMessageError. Throws
// StoreError on malformed XML, a missing element before the text, a
// non-integer Type or an RSA failure; nothing in tempDir is changed by any of
// these. Failures after the text was decrypted come back in
// LoadedMessage::error instead.
LoadedMessage LoadMessageFile(const std::filesystem::path& fileName, const std::filesystem::path& tempDir,
                              const LoadOptions& options);

enum class TypeProbe {
  // The whole document is parsed (the Body is not decoded), so a damaged file
  // fails here, before any password is asked for.
  kWholeDocument,
  // Only as far as the first Message's Type: for a caller that loads the file
  // next anyway, whose parse then finds any damage further on.
  kFirstBytes,
};

// The Type value of a message file. Throws StoreError like LoadMessageFile.
int ReadMessageType(const std::filesystem::path& fileName, TypeProbe probe = TypeProbe::kWholeDocument);

// length characters drawn uniformly from 0-9, A-Z, a-z; empty for length <= 0.
std::string GenerateRandomPassword(int length, pubkey::RandomSource& random);

// Every file (not folder) directly inside folder, in the file system's order.
std::vector<std::filesystem::path> ListTempFolder(const std::filesystem::path& folder);

// Whole-file read and write. Throw StoreError(kFileIoError) on failure.
std::string ReadFileBytes(const std::filesystem::path& fileName);
void WriteFileBytes(std::string_view bytes, const std::filesystem::path& fileName);

}  // namespace lockleaf::store
