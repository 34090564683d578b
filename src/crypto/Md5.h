// MD5 (RFC 1321): an incremental digest and the whole-file digest that checks
// attachment archives.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

#include "crypto/HashBlockBuffer.h"

namespace lockleaf::crypto {

using Md5Digest = std::array<std::uint8_t, 16>;

class Md5 {
 public:
  Md5() noexcept { Reset(); }
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Reset() noexcept;
  void Update(std::span<const std::uint8_t> bytes) noexcept;
  Md5Digest Final() noexcept;  // resets the context afterwards

 private:
  std::array<std::uint32_t, 4> h_{};
  HashBlockBuffer<64, 8, false> block_;
};

// MD5 of the file's bytes. A file that cannot be opened or read hashes as the
// bytes read before the failure (no bytes for a missing file); never fails.
Md5Digest Md5OfFile(const std::filesystem::path& file) noexcept;
// The same, but nullopt when the file cannot be opened or a read fails.
std::optional<Md5Digest> Md5OfFileChecked(const std::filesystem::path& file) noexcept;

}  // namespace lockleaf::crypto
