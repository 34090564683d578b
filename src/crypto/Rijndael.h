// Rijndael with a 128-bit block (AES for 128-, 192- and 256-bit keys). Keys of
// other accepted sizes are extended with zero bytes to the next AES key length.
#pragma once

#include <cstdint>

#include "crypto/AesKernels.h"
#include "crypto/BlockCiphers.h"

namespace lockleaf::crypto {

class TRijndael final : public TBlockCipher128 {
 public:
  static constexpr int kId = 9;
  static constexpr std::string_view kAlgorithm = "Rijndael";
  static constexpr int kMaxKeySize = 256;

  // Uses the fastest block code this processor has (AES-NI unless switched
  // off with LOCKLEAF_NO_AESNI=1).
  TRijndael() noexcept;
  // Uses the given block code (tests compare the implementations).
  explicit TRijndael(const aes::Kernels& kernels) noexcept;
  ~TRijndael() override { Wipe(); }

  int Id() const override { return kId; }
  std::string_view Algorithm() const override { return kAlgorithm; }
  int MaxKeySize() const override { return kMaxKeySize; }

  void Wipe() noexcept override;
  void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) override;
  void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) override;

  void EncryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  void DecryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  void EncryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;
  void DecryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) override;

  int Rounds() const noexcept { return schedule_.rounds; }

 protected:
  void ExpandKey(std::span<const std::uint8_t> key, int sizeBits) override;

 private:
  const aes::Kernels* kernels_;
  aes::Schedule schedule_{};
};

}  // namespace lockleaf::crypto
