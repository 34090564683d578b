// TCrypt: the pass-phrase operations that the rest of the program calls to
// encrypt, decrypt and hash. Each call keys its own cipher from SHA-1 of the
// pass phrase (AES-192, IV = encryption of the zero block) and wipes it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lockleaf::crypto {

class PassPhraseKey;

inline constexpr std::string_view kFileIoError = "File IO error";

class TCrypt {
 public:
  TCrypt() = delete;

  // Text form: 8-bit CFB ciphertext of the bytes, as Base64.
  static std::string EncryptText(std::string_view passPhrase, std::string_view plain);
  static std::string DecryptText(std::string_view passPhrase, std::string_view textForm);
  // The same under the key the pass phrase gives, for a caller that keeps the key and
  // not the pass phrase.
  static std::string EncryptText(const PassPhraseKey& key, std::string_view plain);
  static std::string DecryptText(const PassPhraseKey& key, std::string_view textForm);

  // File form: CBC ciphertext of the same length as the plain file. Never
  // throw: false on any failure, and `why` (when given) then says which file failed and
  // why, in the words of FileIoMessage ("File IO error: <file>: <cause>"). The target
  // is written to a temporary file beside it, synced and renamed into place, so
  // it exists only when complete and an existing target is untouched on failure.
  [[nodiscard]] static bool EncryptFile(std::string_view passPhrase, const std::filesystem::path& source,
                                        const std::filesystem::path& target, std::string* why = nullptr) noexcept;
  [[nodiscard]] static bool DecryptFile(std::string_view passPhrase, const std::filesystem::path& source,
                                        const std::filesystem::path& target, std::string* why = nullptr) noexcept;

  // The file form in memory (same bytes as EncryptFile would write).
  static std::string EncryptBytes(std::string_view passPhrase, std::string_view plain);
  static std::string DecryptBytes(std::string_view passPhrase, std::string_view cipher);

  // 128 upper-case hex digits of SHA-512 of the text's bytes.
  static std::string Sha512Hex(std::string_view text);
  // 32 lower-case hex digits of MD5 of the file; an unreadable file hashes as empty.
  static std::string Md5FileHex(const std::filesystem::path& file);
};

}  // namespace lockleaf::crypto
