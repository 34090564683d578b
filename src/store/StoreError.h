// The failure kind of the store layer and the fixed texts it reports to the user.
#pragma once

#include <stdexcept>
#include <string_view>

#include "crypto/Crypt.h"

namespace lockleaf::store {

// Shown when a file cannot be read or written: the same text the file encryption reports.
using crypto::kFileIoError;
// Shown when the archive of a message file fails its MD5 check.
inline constexpr std::string_view kAttachmentCorrupted = "Attachment corrupted. [Not verified MD5]";
// Shown when the own public key is asked for before a pair was generated.
inline constexpr std::string_view kGenerateKeysFirst = "Generate a pair of keys first";

// Every failure of the store layer: malformed files, unreadable or unwritable
// files, RSA failures while reading a message. The message is for the user.
struct StoreError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace lockleaf::store
