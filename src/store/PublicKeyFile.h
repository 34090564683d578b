// The .PublicKey file that users exchange: one nickname and its public key texts.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "store/FriendRow.h"

namespace lockleaf::store {

// Writes (atomically replaces) fileName; every text comes back from the file
// byte for byte (a CR too). Throws StoreError, writing nothing, for a text that
// is not UTF-8 or holds a character that no XML document can carry (a C0
// control other than tab and line breaks, U+FFFE, U+FFFF), and
// StoreError(kFileIoError) when the file cannot be written.
void ExportPublicKey(const std::filesystem::path& fileName, std::string_view nickname,
                     std::string_view publicKey, std::string_view keyLength, std::string_view modulus);

// The friends row that importing fileName adds, or nothing when the file is
// unreadable, not well-formed, or lacks one of the four texts.
std::optional<FriendRow> ImportPublicKey(const std::filesystem::path& fileName);

// What a file holds, for imports that say why a file added nothing.
struct PublicKeyFileContent {
  enum class Kind {
    kNotPublicKeyFile,  // unreadable, not XML, or no Friend element under the root
    kRow,               // a Friend element; its texts are in row, possibly empty
  };
  Kind kind = Kind::kNotPublicKeyFile;
  FriendRow row;
};
PublicKeyFileContent ReadPublicKeyFile(const std::filesystem::path& fileName);

}  // namespace lockleaf::store
