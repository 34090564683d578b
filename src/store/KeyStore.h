// The encrypted key store settingsrsa.bin: the user name, the own key pair and
// the friends list. The plain INI image only ever exists in memory.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/SecureString.h"
#include "store/FriendRow.h"

namespace lockleaf::store {

inline constexpr std::string_view kKeyStoreFileName = "settingsrsa.bin";
// Plain image left behind by older versions; deleted on sight, never written.
inline constexpr std::string_view kKeyStorePlainFileName = "settingsrsa.ini";

struct KeyStoreImage {
  std::string username;
  // The stored key size; empty when the store holds no decimal number there.
  std::optional<int> keySize = 1024;
  std::string myPublicKey;
  crypto::SecureString myPrivateKey;
  std::string myModulus;
  std::vector<FriendRow> friends;  // in list order
};

// Reads the store of dataDir under the program password. The caller checks the
// password first (CheckProgramPassword); under a wrong one every value reads as
// its default. Throws StoreError(kFileIoError) when settingsrsa.bin cannot be read.
KeyStoreImage LoadKeyStore(const std::filesystem::path& dataDir, std::string_view password);

// CheckProgramPassword and LoadKeyStore on one read and decryption of the
// file: nothing when the password does not open the store. Throws
// StoreError(kFileIoError) when settingsrsa.bin cannot be read.
std::optional<KeyStoreImage> OpenKeyStore(const std::filesystem::path& dataDir, std::string_view password);

// One change of the store of dataDir, safe against every other program that
// changes it: under the store's lock (StoreLock) the store is read as it is on
// disk now, opened under the password, handed to `change`, and written back
// atomically before the lock is released, so a change made meanwhile elsewhere
// is kept. Nothing is written when `change` throws (its exception goes on), when
// the lock cannot be had (StoreError(kKeyStoreBusy)) or when the store cannot be
// read or does not open under the password (StoreError). Returns the image as
// written.
KeyStoreImage ChangeKeyStore(const std::filesystem::path& dataDir, std::string_view password,
                             const std::function<void(KeyStoreImage&)>& change);

// Writes the whole image into the store of dataDir under the store's lock,
// keeping every entry it does not own (above all ProgramPassword). It replaces
// what the image holds as a whole: an image read a while ago undoes what changed
// since, so changes go through ChangeKeyStore. Throws StoreError and writes
// nothing when settingsrsa.bin cannot be read or does not open under the
// password; the file is replaced atomically. A keySize without value is written as 0.
void SaveKeyStore(const std::filesystem::path& dataDir, std::string_view password,
                  const KeyStoreImage& image);

// True when the image holds a whole own key pair (modulus, public and private exponent).
bool HasKeyPair(const KeyStoreImage& image) noexcept;

// Writes a new own key pair and its key size into the store of dataDir at once,
// under the store's lock, leaving every other entry (user name, friends) as
// stored. Throws like ChangeKeyStore.
void SaveKeyPair(const std::filesystem::path& dataDir, std::string_view password, int keySize,
                 std::string_view publicKey, std::string_view privateKey, std::string_view modulus);

// Wipes the texts of the image (the private key's storage wipes itself too) and
// empties it: for images that held a store of the user's.
void ForgetImage(KeyStoreImage& image) noexcept;

// The content of a new installation's store for the given program password:
// the ProgramPassword entry, empty user name and keys, key size 1024, no friends.
std::string MakeInitialKeyStore(std::string_view password);

}  // namespace lockleaf::store
