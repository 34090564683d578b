// What the store-based commands of lockleaf-cli share: unlocking the key store
// with the program password, friends as JSON.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CliSupport.h"
#include "store/FriendRow.h"
#include "store/KeyStore.h"

namespace lockleaf::cli {

// Reads --program-password-file (required).
crypto::SecureString TakeProgramPassword(ArgReader& args, bool stdinBusy = false);

// Fails with "wrong program password" or "File IO error" unless the password
// opens the store of dataDir.
void RequireProgramPassword(const std::filesystem::path& dataDir, std::string_view password);

// Checks the password and loads the store.
store::KeyStoreImage UnlockKeyStore(const std::filesystem::path& dataDir, std::string_view password);

// One change of the store (store::ChangeKeyStore): under the store's lock, on
// the store as it is on disk then, so a change that another program (another
// lockleaf-cli, the editor) made meanwhile is kept. A wrong password fails with
// "wrong program password"; store failures become CommandError. Nothing is
// written when `change` throws. Returns the image as written.
store::KeyStoreImage ChangeUnlockedKeyStore(const std::filesystem::path& dataDir, std::string_view password,
                                            const std::function<void(store::KeyStoreImage&)>& change);

// A fingerprint as a JSON value: null when there is none (no key, or key texts
// that are not hexadecimal).
std::string FingerprintJson(std::string_view fingerprint);
// Each friend as an object with its fingerprint.
std::string FriendJson(const store::FriendRow& row);
std::string FriendsJson(const std::vector<store::FriendRow>& rows);
// Nickname, key length, exponent, modulus and fingerprint, tab-separated, with line break.
std::string FriendLine(const store::FriendRow& row);

// The rows (in list order) of each nickname; CommandError naming the first
// nickname that no row holds.
std::vector<store::FriendRow> RowsOf(const std::vector<store::FriendRow>& friends,
                                     const std::vector<std::string>& nicknames);

// The document text of save and send: the file's bytes, unchanged.
std::string ReadDocumentText(const std::string& textFile);
// Every --attach value, in order.
std::vector<std::filesystem::path> AttachmentPaths(ArgReader& args);

}  // namespace lockleaf::cli
