// The encrypted key store settingsrsa.bin: the user name, the own key pair and
// the friends list. The plain INI image only ever exists in memory.
#pragma once

#include <filesystem>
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

// Writes the image into the store of dataDir, keeping every entry it does not
// own (above all ProgramPassword). Throws StoreError and writes nothing when
// settingsrsa.bin cannot be read or does not open under the password; the file
// is replaced atomically. A keySize without value is written as 0.
void SaveKeyStore(const std::filesystem::path& dataDir, std::string_view password,
                  const KeyStoreImage& image);

// True when the image holds a whole own key pair (modulus, public and private exponent).
bool HasKeyPair(const KeyStoreImage& image) noexcept;

// Writes a new own key pair and its key size into the store of dataDir at once,
// leaving every other entry (user name, friends) as stored. Throws like SaveKeyStore.
void SaveKeyPair(const std::filesystem::path& dataDir, std::string_view password, int keySize,
                 std::string_view publicKey, std::string_view privateKey, std::string_view modulus);

// The content of a new installation's store for the given program password:
// the ProgramPassword entry, empty user name and keys, key size 1024, no friends.
std::string MakeInitialKeyStore(std::string_view password);

}  // namespace lockleaf::store
