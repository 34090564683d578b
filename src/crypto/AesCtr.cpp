// AES-CTR keystream over the AES block code; the key schedule and the last
// keystream block are wiped with the object.
#include "crypto/AesCtr.h"

#include <stdexcept>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {

AesCtr::AesCtr(std::span<const std::uint8_t> key, const CounterBlock& initial)
    : AesCtr(key, initial, aes::DefaultKernels()) {}

AesCtr::AesCtr(std::span<const std::uint8_t> key, const CounterBlock& initial, const aes::Kernels& kernels)
    : kernels_(&kernels), counter_(initial) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32)
    throw std::invalid_argument("AES-CTR key must be 16, 24 or 32 bytes");
  aes::ExpandKey(schedule_, key.data(), static_cast<int>(key.size()));
}

AesCtr::~AesCtr() {
  SecureWipe(&schedule_, sizeof schedule_);
  SecureWipe(keystream_.data(), keystream_.size());
  SecureWipe(counter_.data(), counter_.size());
}

void AesCtr::NextKeystreamBlock() noexcept {
  kernels_->encryptBlock(schedule_, counter_.data(), keystream_.data());
  // Big-endian increment of the whole block, wrapping at 2^128.
  for (std::size_t i = kBlockBytes; i-- > 0;)
    if (++counter_[i] != 0) break;
  used_ = 0;
}

void AesCtr::Apply(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (out.size() < in.size()) throw std::invalid_argument("AES-CTR output shorter than input");
  const std::uint8_t* src = in.data();
  std::uint8_t* dst = out.data();
  std::size_t n = in.size();
  // Rest of a block left over by the previous call.
  while (n > 0 && used_ < kBlockBytes) {
    *dst++ = *src++ ^ keystream_[used_++];
    --n;
  }
  while (n >= kBlockBytes) {
    NextKeystreamBlock();
    for (std::size_t i = 0; i < kBlockBytes; ++i) dst[i] = src[i] ^ keystream_[i];
    used_ = kBlockBytes;
    src += kBlockBytes;
    dst += kBlockBytes;
    n -= kBlockBytes;
  }
  if (n > 0) {
    NextKeystreamBlock();
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i] ^ keystream_[i];
    used_ = n;
  }
}

}  // namespace lockleaf::crypto
