// Block ciphers with chaining: CBC (with its tail rule for a final partial block)
// and 8-bit CFB over 16-byte blocks, on top of a cipher's single-block operations.
#pragma once

#include <array>
#include <cstdint>

#include "crypto/CipherBase.h"

namespace lockleaf::crypto {

enum class TCipherMode { cmCBC = 0, cmCFB8bit = 1, cmCFBblock = 2, cmOFB = 3, cmCTR = 4 };

class TBlockCipher : public TCipher {
 public:
  TCipherMode CipherMode = TCipherMode::cmCBC;

  virtual int BlockSize() const = 0;  // bits
  virtual void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) = 0;
  virtual void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) = 0;

  virtual void EncryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
  virtual void DecryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
  virtual void EncryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;
  virtual void DecryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) = 0;

  // Dispatch on CipherMode; modes other than CBC and 8-bit CFB raise ECipher.
  void Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  void Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  // 8-bit CFB of the text's bytes, then Base64; and the reverse.
  std::string EncryptToBase64(std::string_view text) override;
  std::string DecryptFromBase64(std::string_view text) override;

 protected:
  virtual void ExpandKey(std::span<const std::uint8_t> key, int sizeBits) = 0;
};

class TBlockCipher128 : public TBlockCipher {
 public:
  static constexpr std::size_t kBlockBytes = 16;
  using Block = std::array<std::uint8_t, kBlockBytes>;

  TBlockCipher128() noexcept { WipeChain(); }

  int BlockSize() const override { return 128; }

  void Init(std::span<const std::uint8_t> key, int sizeBits, std::span<const std::uint8_t> iv = {}) override;
  void Wipe() noexcept override { WipeChain(); }
  void ResetChain() override;

  // Generic modes built on EncryptBlock/DecryptBlock; a cipher may override
  // them with faster code that gives the same bytes.
  void EncryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  void DecryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  void EncryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  void DecryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;

  const Block& IV() const noexcept { return iv_; }
  const Block& ChainValue() const noexcept { return chain_; }

 protected:
  void WipeChain() noexcept;  // IV and chaining value to 0xFF, not initialised
  void CheckInitialized() const;
  // Raises std::invalid_argument when out is shorter than in.
  static void CheckSizes(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  // The CBC rule for a final partial block: the chaining value is encrypted
  // once more and XORed onto the r remaining bytes.
  void CbcTail(const std::uint8_t* in, std::uint8_t* out, std::size_t r);

  Block iv_{};
  Block chain_{};
};

}  // namespace lockleaf::crypto
