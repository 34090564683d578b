// SHA-512 (FIPS 180-4) as a hash object; the common 64-bit-word code lives in
// TSha512Base so that a sibling of the family only supplies its initial values.
#pragma once

#include <array>
#include <cstdint>

#include "crypto/Hash.h"
#include "crypto/HashBlockBuffer.h"

namespace lockleaf::crypto {

class TSha512Base : public THash {
 public:
  ~TSha512Base() override { WipeState(); }

  void Final(std::span<std::uint8_t> digest) override;
  void Wipe() noexcept override { WipeState(); }
  void Update(std::span<const std::uint8_t> bytes) override;

 protected:
  void Start(const std::array<std::uint64_t, 8>& initial);

 private:
  void WipeState() noexcept;
  void Compress(const std::uint8_t* block) noexcept;

  std::array<std::uint64_t, 8> h_{};
  HashBlockBuffer<128, 16, true> block_;
};

class TSha512 final : public TSha512Base {
 public:
  static constexpr int kId = 30;
  static constexpr std::string_view kAlgorithm = "SHA512";
  static constexpr int kHashSize = 512;

  int Id() const override { return kId; }
  std::string_view Algorithm() const override { return kAlgorithm; }
  int HashSize() const override { return kHashSize; }
  void Init() override;
};

}  // namespace lockleaf::crypto
