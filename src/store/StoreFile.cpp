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

// Keeps the key store encrypted on disk and turns it into an INI document in memory and back.
// ReadStore decrypts the whole file, judges the image, and hands out the document or reports
// damage; WriteStore encrypts the document and replaces the file. Single values inside the
// document carry a second encryption, applied by ReadValue and WriteValue under a prefix of the
// caller's choice. A wrong password is not an error of ReadStore, so its callers have to ask
// StoreOpensWith before they rely on the document.
PassPhrase::PassPhrase(std::string_view prefix, std::string_view password) : text_(prefix) {
  text_.append(password);
}

void RemoveLeftoverPlainStore(const std::filesystem::path& dataDir) noexcept {
  std::error_code ec;
  std::filesystem::remove(dataDir / kKeyStorePlainFileName, ec);
}

namespace {

// "[Settings]\r\nProgramPassword=" and the 128 digits of the digest: no store is shorter.
constexpr std::size_t kSmallestStore = 12 + 16 + 128;

bool IsBase64Text(std::string_view v) {
  // Lengths must be multiples of four with at most two closing = signs. For QQ== pad is 2 and only
  // the two Q are checked; ==== fails because its first = is not counted as padding. The empty
  // text passes.
  if (v.size() % 4 != 0) return false;
  std::size_t pad = 0;
  while (pad < 2 && pad < v.size() && v[v.size() - 1 - pad] == '=') ++pad;
  for (std::size_t i = 0; i + pad < v.size(); ++i) {
    const char c = v[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'))
      return false;
  }
  return true;
}

// Keys whose values are the Base64 text form of a per-value encryption.
bool HoldsEncryptedValue(std::string_view section, std::string_view key) {
  if (section == "Settings")
    return key == "Username" || key == "Keysize" || key == "PublicKey" || key == "PrivateKey" || key == "Modulus";
  return section == "Friends" && key.starts_with("Friend");
}

// Printable ASCII lines, each empty, a comment, a section header or Key=Value,
// with well-formed values for the keys the store owns, the last one ended by a
// line break as every writer of the store ends it.
bool IsWellFormedImage(std::string_view image) {
  if (image.starts_with("\xEF\xBB\xBF")) image.remove_prefix(3);
  if (!image.ends_with('\n')) return false;
  std::string_view section;
  while (!image.empty()) {
    const std::size_t end = image.find('\n');
    std::string_view line = image.substr(0, end);
    image = end == std::string_view::npos ? std::string_view() : image.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    for (const char c : line) {
      // Bytes from 80 up are refused whether char is signed or not: they are either negative or
      // above 7E.
      if ((c < 0x20 || c > 0x7E) && c != '\t') return false;
    }
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A line of a lone [ fails here too, so the length taken below cannot wrap around.
      if (line.back() != ']') return false;
      section = line.substr(1, line.size() - 2);
      continue;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    if (HoldsEncryptedValue(section, line.substr(0, eq)) && !IsBase64Text(line.substr(eq + 1))) return false;
  }
  return true;
}

bool NamesAStoreSection(std::string_view image) {
  for (const std::string_view header : {"[Settings]", "[Friends]"}) {
    for (std::size_t at = image.find(header); at != std::string_view::npos; at = image.find(header, at + 1)) {
      // A header counts only at the start of a line or right after the byte order mark, so
      // x=[Friends] inside a value does not make the image a store.
      if (at == 0 || image[at - 1] == '\n' || (at == 3 && image.starts_with("\xEF\xBB\xBF"))) return true;
    }
  }
  return false;
}

}  // namespace

bool StoreImageIsDamaged(std::size_t fileSize, std::string_view plainImage, std::string_view password) {
  if (fileSize < kSmallestStore) return true;
  if (!NamesAStoreSection(plainImage)) return false;  // noise: a wrong password
  // A section name was readable, so the password fits at least part of the image, and a flaw in
  // its form or digest now means damage, not a wrong password.
  return !IsWellFormedImage(plainImage) || !StoreOpensWith(IniText(plainImage), password);
}

IniText ReadStore(const std::filesystem::path& dataDir, std::string_view password) {
  RemoveLeftoverPlainStore(dataDir);
  std::string cipher = ReadFileBytes(dataDir / kKeyStoreFileName);
  PassPhrase phrase(config::StorePassPrefix, password);
  std::string plain = crypto::TCrypt::DecryptBytes(phrase.View(), cipher);
  const bool damaged = StoreImageIsDamaged(cipher.size(), plain, password);
  IniText ini(damaged ? std::string_view() : std::string_view(plain));
  // The plain image is overwritten before the damage is thrown, so both ways out of the method
  // leave no plain bytes in this buffer.
  crypto::SecureWipe(plain);
  if (damaged) throw StoreError(std::string(kKeyStoreDamaged));
  return ini;
}

bool StoreOpensWith(const IniText& ini, std::string_view password) {
  // A missing entry reads as a 13-character text, which can never equal a digest of 128 digits, so
  // it counts as a mismatch.
  std::string stored = ini.Get("Settings", "ProgramPassword", "defaultstring");
  std::string expected = ProgramPassword(password);
  // Compare without an early exit.
  unsigned diff = stored.size() == expected.size() ? 0u : 1u;
  // The loop stays within the shorter text; a difference in length has already set diff to 1, and
  // later bits are only added.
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
  WriteSecretFileAtomically(dataDir / kKeyStoreFileName, EncryptStore(ini, password));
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
  // from_chars accepts a minus sign but no plus, so a leading plus is taken off first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both tests are needed: an overflow sets ec, while 12x parses without error but stops before
  // the x. In that case value already holds 12, so callers must look at the result first.
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace lockleaf::store
