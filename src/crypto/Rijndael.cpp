// TRijndael: the key-size rule and the bridge from the cipher framework to the
// AES block code (portable tables or AES-NI).
#include "crypto/Rijndael.h"

#include <cstring>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {

// Joins the block cipher base class to a table of AES functions. ExpandKey fills schedule_, and
// the block, CBC and CFB-8 methods run the chosen kernels over it after CheckInitialized. The
// chaining methods also hand over chain_ and check the buffer sizes first.
TRijndael::TRijndael() noexcept : kernels_(&aes::DefaultKernels()) {}

// Only the address is kept, so the kernels must outlive this object.
TRijndael::TRijndael(const aes::Kernels& kernels) noexcept : kernels_(&kernels) {}

void TRijndael::Wipe() noexcept {
  schedule_.rounds = 0;
  SecureWipe(schedule_.enc, sizeof schedule_.enc);
  SecureWipe(schedule_.dec, sizeof schedule_.dec);
  // The qualified call runs the base part; an unqualified Wipe() would call this override again
  // without end.
  TBlockCipher128::Wipe();
}

void TRijndael::ExpandKey(std::span<const std::uint8_t> key, int sizeBits) {
  // Shorter keys are extended with zero bytes to the next AES key length.
  const std::size_t n = std::size_t(sizeBits / 8);
  // The zero fill is the padding: a 160-bit key gives n = 20 and keyBytes = 24, so bytes 20 to 23
  // stay zero. sizeBits may not exceed 256, and key must hold at least n bytes.
  std::uint8_t buffer[32] = {};
  std::memcpy(buffer, key.data(), n);
  const int keyBytes = n <= 16 ? 16 : n <= 24 ? 24 : 32;
  aes::ExpandKey(schedule_, buffer, keyBytes);
  SecureWipe(buffer, sizeof buffer);
}

void TRijndael::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckInitialized();
  kernels_->encryptBlock(schedule_, in, out);
}

void TRijndael::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) {
  CheckInitialized();
  kernels_->decryptBlock(schedule_, in, out);
}

void TRijndael::EncryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckInitialized();
  CheckSizes(in, out);
  const std::size_t blocks = in.size() / kBlockBytes;
  kernels_->encryptCbc(schedule_, chain_.data(), in.data(), out.data(), blocks);
  // For 40 bytes the kernel takes two blocks and CbcTail the 8 bytes from offset 32.
  if (const std::size_t r = in.size() % kBlockBytes; r != 0)
    CbcTail(in.data() + blocks * kBlockBytes, out.data() + blocks * kBlockBytes, r);
}

void TRijndael::DecryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckInitialized();
  CheckSizes(in, out);
  const std::size_t blocks = in.size() / kBlockBytes;
  kernels_->decryptCbc(schedule_, chain_.data(), in.data(), out.data(), blocks);
  if (const std::size_t r = in.size() % kBlockBytes; r != 0)
    CbcTail(in.data() + blocks * kBlockBytes, out.data() + blocks * kBlockBytes, r);
}

void TRijndael::EncryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckInitialized();
  CheckSizes(in, out);
  // CFB-8 works byte by byte, so it takes a byte count and leaves no tail.
  kernels_->encryptCfb8(schedule_, chain_.data(), in.data(), out.data(), in.size());
}

void TRijndael::DecryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckInitialized();
  CheckSizes(in, out);
  kernels_->decryptCfb8(schedule_, chain_.data(), in.data(), out.data(), in.size());
}

}  // namespace lockleaf::crypto
