// SHA-1 (FIPS 180-4) as a hash object; turns pass phrases into cipher keys.
#pragma once

#include <array>
#include <cstdint>

#include "crypto/Hash.h"
#include "crypto/HashBlockBuffer.h"

namespace lockleaf::crypto {

// Hashes a message by Init, then Update as often as needed, then Final. The running value stays in
// h_ between calls, while block_ takes the input on its way to Compress.
class TSha1 final : public THash {
 public:
  static constexpr int kId = 2;
  static constexpr std::string_view kAlgorithm = "SHA1";
  static constexpr int kHashSize = 160;

  // A new object starts wiped, so Init has to run before the first Update.
  TSha1() noexcept { Wipe(); }
  ~TSha1() override { Wipe(); }

  int Id() const override { return kId; }
  std::string_view Algorithm() const override { return kAlgorithm; }
  int HashSize() const override { return kHashSize; }

  void Init() override;
  void Final(std::span<std::uint8_t> digest) override;
  void Wipe() noexcept override;
  void Update(std::span<const std::uint8_t> bytes) override;

 private:
  void Compress(const std::uint8_t* block) noexcept;

  std::array<std::uint32_t, 5> h_{};
  HashBlockBuffer<64, 8, true> block_;
};

}  // namespace lockleaf::crypto
