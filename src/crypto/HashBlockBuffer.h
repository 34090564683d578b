// The part the block digests (MD5, SHA-1, SHA-256, SHA-512) have in common:
// gathering input into whole blocks, counting the message length and the
// closing padding with the length in bits. The owner keeps its chaining state
// and hands in its compression as compress(const std::uint8_t* blocks, std::size_t count).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {

template <std::size_t BlockSize, std::size_t LengthBytes, bool BigEndianLength>
class HashBlockBuffer {
  static_assert(LengthBytes == 8 || LengthBytes == 16);
  static_assert(BlockSize > LengthBytes);

 public:
  // No wipe of its own on destruction: every owner already wipes all of its
  // state when it goes, and pass phrase hashing pays for each extra pass.
  HashBlockBuffer() noexcept = default;
  HashBlockBuffer(const HashBlockBuffer&) = delete;
  HashBlockBuffer& operator=(const HashBlockBuffer&) = delete;

  void Wipe() noexcept {
    SecureWipe(buffer_.data(), buffer_.size());
    index_ = 0;
    bytesLo_ = bytesHi_ = 0;
  }

  // Whole blocks of the input go to compress straight from the caller's
  // memory; only a partial block is copied.
  template <class Compress>
  void Update(std::span<const std::uint8_t> bytes, Compress&& compress) noexcept {
    std::size_t n = bytes.size();
    if (n == 0) return;
    const std::uint8_t* p = bytes.data();
    Count(n);
    if (index_ > 0) {
      const std::size_t take = std::min(n, BlockSize - index_);
      std::memcpy(buffer_.data() + index_, p, take);
      index_ += take;
      p += take;
      n -= take;
      if (index_ < BlockSize) return;
      compress(static_cast<const std::uint8_t*>(buffer_.data()), std::size_t(1));
      index_ = 0;
    }
    const std::size_t whole = n / BlockSize;
    if (whole > 0) compress(p, whole);
    p += whole * BlockSize;
    n -= whole * BlockSize;
    if (n > 0) std::memcpy(buffer_.data(), p, n);
    index_ = n;
  }

  // The closing 0x80, zeros and the length in bits; compresses the last
  // block(s). The buffer then holds the length and is the owner's to wipe.
  template <class Compress>
  void Pad(Compress&& compress) noexcept {
    constexpr std::size_t kLengthAt = BlockSize - LengthBytes;
    const std::uint8_t* block = buffer_.data();
    buffer_[index_++] = 0x80;
    if (index_ > kLengthAt) {
      std::memset(buffer_.data() + index_, 0, BlockSize - index_);
      compress(block, std::size_t(1));
      index_ = 0;
    }
    std::memset(buffer_.data() + index_, 0, kLengthAt - index_);
    const std::uint64_t bitsLo = bytesLo_ << 3;
    const std::uint64_t bitsHi = bytesHi_ << 3 | bytesLo_ >> 61;
    for (std::size_t i = 0; i < LengthBytes; ++i) {
      const std::uint8_t b = std::uint8_t(i < 8 ? bitsLo >> (8 * i) : bitsHi >> (8 * (i - 8)));
      buffer_[BigEndianLength ? BlockSize - 1 - i : kLengthAt + i] = b;
    }
    compress(block, std::size_t(1));
    index_ = 0;
  }

 private:
  void Count(std::size_t n) noexcept {
    const std::uint64_t lo = bytesLo_ + std::uint64_t(n);
    if constexpr (LengthBytes > 8) bytesHi_ += lo < bytesLo_ ? 1 : 0;
    bytesLo_ = lo;
  }

  std::array<std::uint8_t, BlockSize> buffer_{};
  std::size_t index_ = 0;
  std::uint64_t bytesLo_ = 0, bytesHi_ = 0;  // message length in bytes; the high word only for 16-byte lengths
};

}  // namespace lockleaf::crypto
