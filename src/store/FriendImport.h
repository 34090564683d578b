// Importing friends' .PublicKey files into a friends list: one rule for the send
// window and lockleaf-cli. It checks each file, knows the friends already in the
// list, and reports per file what it did.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/FriendRow.h"

namespace lockleaf::store {

// What one file did to the list.
enum class ImportOutcome {
  kAdded,             // a new row at the end of the list
  kReplaced,          // the known friend of that nickname got the file's key, in place
  kNotPublicKeyName,  // the file name does not end in ".PublicKey" (letter case included): not read
  kNotPublicKeyFile,  // not a .PublicKey file (unreadable, not XML, no Friend element)
  kNoNickname,        // the Nickname element is missing or empty
  kBadKey,            // the key texts do not make a usable RSA public key
  kAlreadyFriend,     // the same key (modulus and exponent) is already in the list
  kKeyChangeRefused,  // the nickname is known with another key, and it was not replaced
};

struct FileImport {
  std::filesystem::path file;
  ImportOutcome outcome = ImportOutcome::kNotPublicKeyFile;
  std::string nickname;         // the file's; for kAlreadyFriend the known friend's
  std::string oldFingerprint;   // kReplaced, kKeyChangeRefused: the known key's
  std::string newFingerprint;   // kAdded, kReplaced, kKeyChangeRefused: the file's key
};

struct ImportReport {
  std::vector<FileImport> files;  // in the order given
  int Added() const;
  int Replaced() const;
  bool AnyRefusedKeyChange() const;
  // For the user: "N friends added" (and "N keys replaced" when any), then one
  // line per file that added nothing, naming the file and why.
  std::vector<std::string> Lines() const;
};

// Why a file did what it did, e.g. "already a friend: bob".
std::string ImportReason(const FileImport& file);
// The same after the file's name: "x.PublicKey: already a friend: bob".
std::string DescribeImport(const FileImport& file);

// Asked when a file brings another key for a nickname already in the list:
// true replaces the known key with the new one.
using ReplaceKeyQuestion =
    std::function<bool(const FriendRow& known, const FriendRow& incoming, std::string_view oldFingerprint,
                       std::string_view newFingerprint)>;

// True when the file name ends in ".PublicKey", letter case included.
bool HasPublicKeyName(const std::filesystem::path& file);

// Imports the files in order into friends. Files are checked one by one against
// the list as it grows, so a file repeated in the same import is already a friend.
// A file of another name is not read; its entry in the report names it.
ImportReport ImportFriends(std::vector<FriendRow>& friends, std::span<const std::filesystem::path> files,
                           const ReplaceKeyQuestion& replaceKey);

// A row's key as a usable RSA public key: the key length a decimal multiple of
// 32 from 1024 to 16384, the texts hexadecimal, the modulus odd and no wider
// than the key length, the exponent not zero.
bool IsUsableKey(const FriendRow& row);

// The fingerprint of a row's key (pubkey::KeyFingerprint); empty when the texts
// are not hexadecimal.
std::string RowFingerprint(const FriendRow& row);

// The same key: equal modulus and exponent values. False when either row's
// texts are not hexadecimal.
bool SameKey(const FriendRow& a, const FriendRow& b);

}  // namespace lockleaf::store
