// The key store file as a whole; the plain INI text never leaves memory.
#include "store/StoreFile.h"

#include <charconv>
#include <system_error>

#include "LockleafConfig.h"
#include "crypto/Crypt.h"
#include "crypto/Wipe.h"
#include "store/AtomicFile.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"

namespace lockleaf::store {

PassPhrase::PassPhrase(std::string_view prefix, std::string_view password) : text_(prefix) {
  text_.append(password);
}

void RemoveLeftoverPlainStore(const std::filesystem::path& dataDir) noexcept {
  std::error_code ec;
  std::filesystem::remove(dataDir / kKeyStorePlainFileName, ec);
}

IniText ReadStore(const std::filesystem::path& dataDir, std::string_view password) {
  RemoveLeftoverPlainStore(dataDir);
  std::string cipher = ReadFileBytes(dataDir / kKeyStoreFileName);
  PassPhrase phrase(config::StorePassPrefix, password);
  std::string plain = crypto::TCrypt::DecryptBytes(phrase.View(), cipher);
  IniText ini(plain);
  crypto::SecureWipe(plain);
  return ini;
}

bool StoreOpensWith(const IniText& ini, std::string_view password) {
  std::string stored = ini.Get("Settings", "ProgramPassword", "defaultstring");
  std::string expected = ProgramPassword(password);
  // Compare without an early exit.
  unsigned diff = stored.size() == expected.size() ? 0u : 1u;
  for (size_t i = 0; i < stored.size() && i < expected.size(); ++i)
    diff |= static_cast<unsigned char>(stored[i] ^ expected[i]);
  return diff == 0;
}

std::string EncryptStore(const IniText& ini, std::string_view password) {
  std::string plain = ini.Text();
  PassPhrase phrase(config::StorePassPrefix, password);
  std::string cipher = crypto::TCrypt::EncryptBytes(phrase.View(), plain);
  crypto::SecureWipe(plain);
  return cipher;
}

void WriteStore(const std::filesystem::path& dataDir, std::string_view password, const IniText& ini) {
  WriteFileAtomically(dataDir / kKeyStoreFileName, EncryptStore(ini, password));
  RemoveLeftoverPlainStore(dataDir);
}

std::string ReadValue(const IniText& ini, std::string_view section, std::string_view key,
                      std::string_view fallback, std::string_view prefix, std::string_view password) {
  PassPhrase phrase(prefix, password);
  return crypto::TCrypt::DecryptText(phrase.View(), ini.Get(section, key, fallback));
}

void WriteValue(IniText& ini, std::string_view section, std::string_view key, std::string_view plain,
                std::string_view prefix, std::string_view password) {
  PassPhrase phrase(prefix, password);
  ini.Set(section, key, crypto::TCrypt::EncryptText(phrase.View(), plain));
}

bool ParseDecimal(std::string_view text, long long& value) noexcept {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace lockleaf::store
