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
// opens the store of dataDir, as typed or in another normal form
// (store::PasswordCandidates); password becomes the form that opened it, the
// one every later write of the store must use.
void RequireProgramPassword(const std::filesystem::path& dataDir, crypto::SecureString& password);

// Checks the password like RequireProgramPassword and loads the store.
store::KeyStoreImage UnlockKeyStore(const std::filesystem::path& dataDir, crypto::SecureString& password);

// One change of the store (store::ChangeKeyStore): under the store's lock, on
// the store as it is on disk then, so a change that another program (another
// lockleaf-cli, the editor) made meanwhile is kept. The password is checked
// first, in the forms RequireProgramPassword tries; a wrong one fails with
// "wrong program password"; store failures become CommandError. Nothing is
// written when `change` throws. Returns the image as written.
store::KeyStoreImage ChangeUnlockedKeyStore(const std::filesystem::path& dataDir, crypto::SecureString& password,
                                            const std::function<void(store::KeyStoreImage&)>& change);

// A fingerprint as a JSON value: null when there is none (no key, or key texts
// that are not hexadecimal).
std::string FingerprintJson(std::string_view fingerprint);
// Each friend as an object with its fingerprint.
std::string FriendJson(const store::FriendRow& row);
std::string FriendsJson(const std::vector<store::FriendRow>& rows);
// Nickname, key length, exponent, modulus and fingerprint, tab-separated, with
// line break; the texts from the store with their control characters escaped.
std::string FriendLine(const store::FriendRow& row);

// The rows (in list order) of each nickname, compared in NFC; CommandError
// naming the first nickname that no row holds.
std::vector<store::FriendRow> RowsOf(const std::vector<store::FriendRow>& friends,
                                     const std::vector<std::string>& nicknames);
// True when the row's nickname is one of them, compared in NFC.
bool NamedIn(const store::FriendRow& row, const std::vector<std::string>& nicknames);

// The document text of save and send: the file's bytes, unchanged.
std::string ReadDocumentText(const std::string& textFile);
// Every --attach value, in order.
std::vector<std::filesystem::path> AttachmentPaths(ArgReader& args);

}  // namespace lockleaf::cli
