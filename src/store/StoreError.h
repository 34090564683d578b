// The failure kind of the store layer and the fixed texts it reports to the user.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "crypto/Crypt.h"

namespace lockleaf::store {

// Shown when a file cannot be read or written: the same text the file encryption reports.
using crypto::kFileIoError;
// Shown when the archive of a message file fails its MD5 check.
inline constexpr std::string_view kAttachmentCorrupted = "Attachment corrupted. [Not verified MD5]";
// Shown when the own public key is asked for before a pair was generated.
inline constexpr std::string_view kGenerateKeysFirst = "Generate a pair of keys first";

// Shown when a message does not decrypt to a text under the password given.
inline constexpr std::string_view kWrongPassword = "Wrong password";
// Shown before a text that decrypted but is not UTF-8 is shown at all.
inline constexpr std::string_view kWrongPasswordOrEncoding = "Wrong password, or a text in another encoding";

// Every failure of the store layer: malformed files, unreadable or unwritable
// files, RSA failures while reading a message. The message is for the user.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A message whose text does not decrypt under the password it was opened with.
// Nothing of the message was kept or unpacked.
struct WrongPasswordError : StoreError {
  WrongPasswordError() : StoreError(std::string(kWrongPassword)) {}
};

// A message file whose text cannot be read whatever the password: a type 2
// text that is not Base64, a type 0 text that does not decrypt under the key
// its AESPass carried. Nothing of the message was kept or unpacked.
struct DamagedMessageError : StoreError {
  using StoreError::StoreError;
};

}  // namespace lockleaf::store
