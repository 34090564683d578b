// Base of the cipher objects: keying from raw key bits or from a pass phrase,
// the buffer, stream and text operations, and the cipher errors.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "crypto/Hash.h"

namespace lockleaf::crypto {

// Keying errors.
class ECipher : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Use of a cipher before it is keyed.
class EBlockCipher : public ECipher {
 public:
  using ECipher::ECipher;
};

inline constexpr std::string_view kInvalidKeySize = "Invalid key size";
inline constexpr std::string_view kCipherNotInitialized = "Cipher not initialized";
inline constexpr std::string_view kPassPhraseKeyingFailed = "Unable to allocate sufficient memory for hash digest";

class TCipher {
 public:
  TCipher() = default;
  TCipher(const TCipher&) = delete;
  TCipher& operator=(const TCipher&) = delete;
  virtual ~TCipher() = default;  // concrete classes wipe themselves on destruction

  virtual int Id() const { return -1; }
  virtual std::string_view Algorithm() const { return {}; }
  virtual int MaxKeySize() const { return -1; }  // bits

  // Keys the cipher with the first sizeBits of key. An empty iv means "none":
  // the IV is then derived from the key.
  virtual void Init(std::span<const std::uint8_t> key, int sizeBits, std::span<const std::uint8_t> iv = {}) = 0;
  virtual void Wipe() noexcept = 0;
  virtual void ResetChain() = 0;
  // Process in.size() bytes into out (which may be the same memory; at least as long).
  virtual void Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
  virtual void Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
  virtual std::string EncryptToBase64(std::string_view text) = 0;
  virtual std::string DecryptFromBase64(std::string_view text) = 0;

  // Keys the cipher with the digest of the pass phrase under a fresh object of
  // the hash class (hash is used once and left wiped).
  void InitFromPassPhrase(std::string_view passPhrase, THash& hash);
  template <class HashClass>
  void InitFromPassPhrase(std::string_view passPhrase) {
    HashClass hash;
    InitFromPassPhrase(passPhrase, hash);
  }

  // Reads size bytes from source and writes as many processed bytes to target,
  // through one 8192-byte buffer. Returns the number of bytes read; throws
  // std::runtime_error when the target cannot be written.
  std::uint64_t EncryptStream(std::istream& source, std::ostream& target, std::uint64_t size);
  std::uint64_t DecryptStream(std::istream& source, std::ostream& target, std::uint64_t size);

  bool Initialized() const noexcept { return initialized_; }

 protected:
  bool initialized_ = false;
};

}  // namespace lockleaf::crypto
