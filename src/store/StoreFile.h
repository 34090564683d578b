// The encrypted key store file as a whole: read and decrypt it into an INI
// document in memory, encrypt and write it back atomically. Shared by the key
// store and the program password operations.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "crypto/SecureString.h"
#include "store/IniText.h"

namespace lockleaf::store {

// A pass phrase (prefix + password), held in secret memory.
class PassPhrase {
 public:
  PassPhrase(std::string_view prefix, std::string_view password);
  PassPhrase(const PassPhrase&) = delete;
  PassPhrase& operator=(const PassPhrase&) = delete;
  std::string_view View() const noexcept { return text_; }

 private:
  crypto::SecureString text_;
};

// Deletes a leftover plain image of the store from older versions.
void RemoveLeftoverPlainStore(const std::filesystem::path& dataDir) noexcept;

// Reported when settingsrsa.bin is not a key store any password could open.
inline constexpr std::string_view kKeyStoreDamaged = "The key store settingsrsa.bin is damaged";

// The decrypted INI document of settingsrsa.bin under the program password.
// Throws StoreError(kFileIoError) when the file cannot be read, and
// StoreError(kKeyStoreDamaged) when it is damaged (see StoreImageIsDamaged).
// Under a merely wrong password the document is meaningless and holds no
// ProgramPassword entry of that password.
IniText ReadStore(const std::filesystem::path& dataDir, std::string_view password);

// The judgement ReadStore makes. The whole-file encryption carries no check
// value, so a wrong password and a damaged file are told apart by what the
// decryption gives: under a wrong password every block is noise, while under
// the store's own password the image is INI text that names its sections.
// Damaged are: a file too short to hold even the ProgramPassword entry (an
// empty or truncated file), and an image that names a section of the store but
// is not a well-formed store under this password (garbled blocks, a cut-off
// last line, a missing or other ProgramPassword).
bool StoreImageIsDamaged(std::size_t fileSize, std::string_view plainImage, std::string_view password);

// True when the document holds the ProgramPassword entry of password.
bool StoreOpensWith(const IniText& ini, std::string_view password);

// The bytes of settingsrsa.bin for a document under the program password.
std::string EncryptStore(const IniText& ini, std::string_view password);

// Encrypts the document and replaces settingsrsa.bin atomically.
void WriteStore(const std::filesystem::path& dataDir, std::string_view password, const IniText& ini);

// Reads and decrypts one per-value entry; missing entries read as fallback
// before decryption.
std::string ReadValue(const IniText& ini, std::string_view section, std::string_view key,
                      std::string_view fallback, std::string_view prefix, std::string_view password);
void WriteValue(IniText& ini, std::string_view section, std::string_view key, std::string_view plain,
                std::string_view prefix, std::string_view password);

// Whole decimal integer (optional sign) or nothing.
bool ParseDecimal(std::string_view text, long long& value) noexcept;

}  // namespace lockleaf::store
