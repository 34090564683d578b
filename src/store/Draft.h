// Crash-recovery drafts: the unsaved text of an open document, sealed in a
// file of this program's own format in an owner-only folder, so that a crash
// or a kill loses no typed work and leaves no plain text on disk.
//
// A draft is sealed under a fresh random data key and IV: AES-256-CTR for the
// payload, then HMAC-SHA-256 over everything before the tag (encrypt, then
// MAC), with cipher and MAC keys derived apart from the data key. The data key
// itself is wrapped under a secret the user already has: the document's
// message key (AES key wrap) or the own RSA public key (OAEP), so that reading
// it back needs that message key or the own private key.
//
// Only the label stays readable without the key (authenticated with the rest
// once the draft is opened): the next start names the document by it when it
// asks whether to give the text back, before it asks for the password. The
// writer chooses what the label shows; the file name itself is sealed.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "crypto/SecureString.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "store/MessageFile.h"
#include "store/MessageKey.h"
#include "store/StoreError.h"

namespace lockleaf::store {

// What a draft holds of its document.
struct Draft {
  crypto::SecureString text;  // UTF-8 with CR LF line breaks, as the store writes documents
  std::string fileName;       // the document's file; empty for a document never saved
  std::string label;          // readable without the key, cut to 255 bytes; may be empty
  int messageType = kTypePassword;
  std::chrono::sys_seconds savedAt{};
};

// How the data key of a draft is kept. The key material is borrowed: it must
// outlive the call it is passed to.
struct NoDraftKey {};
struct MessageKeyWrap {
  std::span<const std::uint8_t> key;  // the document's derived AES key (16, 24 or 32 bytes)
};
struct OwnPublicKeyWrap {
  const pubkey::RsaPublicKey* key = nullptr;
};
struct OwnPrivateKeyUnwrap {
  const pubkey::RsaPrivateKey* key = nullptr;
};
using DraftWrap = std::variant<NoDraftKey, MessageKeyWrap, OwnPublicKeyWrap>;
using DraftUnwrap = std::variant<MessageKeyWrap, OwnPrivateKeyUnwrap>;

enum class DraftWrapKind : std::uint8_t { kMessageKey = 1, kOwnPublicKey = 2 };

inline constexpr std::string_view kDraftExtension = ".lldraft";
inline constexpr std::string_view kDamagedDraftExtension = ".damaged";

inline constexpr std::string_view kDraftDamaged = "The draft is damaged";
inline constexpr std::string_view kDraftWrongKey = "The draft does not open with this key";

// A draft that cannot be given back. kDamaged: not a draft file, cut short,
// or failing its integrity check. kWrongKey: the data key does not unwrap under
// the key offered (another message key, another private key, the other kind of
// key, or damaged wrapped-key bytes). Either way nothing of its text was kept.
struct DraftError : StoreError {
  enum class Kind { kDamaged, kWrongKey };
  explicit DraftError(Kind k)
      : StoreError(std::string(k == Kind::kDamaged ? kDraftDamaged : kDraftWrongKey)), kind(k) {}
  Kind kind;
};

// A draft file found in the folder, before it is opened.
struct DraftEntry {
  std::filesystem::path path;
  std::string name;                   // the name WriteDraft was given
  std::optional<DraftWrapKind> wrap;  // nothing when the header is not a draft's
  std::string label;                  // the label the draft was written with
  std::filesystem::file_time_type modified{};
};

// The key a draft of a document under a message password is wrapped with: one
// derived from the document's message key for this use alone, wiped with the
// object. The same password always gives the same key.
class MessageDraftKey {
 public:
  explicit MessageDraftKey(const MessageKey& key);
  MessageDraftKey(const MessageDraftKey&) = delete;
  MessageDraftKey& operator=(const MessageDraftKey&) = delete;
  ~MessageDraftKey();
  MessageKeyWrap Wrap() const { return MessageKeyWrap{bytes_}; }

 private:
  std::array<std::uint8_t, 32> bytes_{};
};

// A fresh name for the drafts of one document while it stays open:
// "draft-" and 16 random hexadecimal digits.
std::string NewDraftName(pubkey::RandomSource& random);

// Seals the draft into folder/<name>.lldraft, replacing the previous draft of
// that name atomically; the file is 0600 and the folder (created when missing)
// 0700. Returns the file, or nothing when the wrap is NoDraftKey: then nothing
// is written. name is 1 to 64 letters, digits, '-' or '_' (std::invalid_argument
// otherwise). Throws StoreError when the folder is not the user's own folder,
// the file cannot be written or the key cannot wrap (an RSA key too small).
std::optional<std::filesystem::path> WriteDraft(const std::filesystem::path& folder, std::string_view name,
                                                const Draft& draft, const DraftWrap& wrap,
                                                pubkey::RandomSource& random);

// Every draft file in the folder (none when the folder is missing), the
// newest first. Damaged drafts set aside and temporary files are not listed.
std::vector<DraftEntry> ListDrafts(const std::filesystem::path& folder);

// The draft, only when its integrity check passes under the key given and it
// decrypts. Throws DraftError as described there, StoreError(kFileIoError)
// when the file cannot be read.
Draft ReadDraft(const std::filesystem::path& path, const DraftUnwrap& unwrap);

// Renames a draft that cannot be given back to "<file>.damaged" (or
// "<file>.N.damaged" when that is taken), out of the list but kept for a look.
// Returns the new path; throws StoreError(kFileIoError) when it cannot be renamed.
std::filesystem::path SetDraftAside(const std::filesystem::path& path);

// Removes the draft file; a missing file is no failure. Throws
// StoreError(kFileIoError) when it cannot be removed.
void RemoveDraft(const std::filesystem::path& path);

}  // namespace lockleaf::store
