// Chaining modes over 16-byte blocks, keying with the IV rule, and the text
// operations (8-bit CFB plus Base64).
#include "crypto/BlockCiphers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "crypto/Base64.h"
#include "crypto/LargeBuffer.h"
#include "crypto/Wipe.h"

namespace lockleaf::crypto {

namespace {
// Runs CBC and 8-bit CFB on top of the ExpandKey, EncryptBlock and DecryptBlock that a concrete
// cipher supplies. Init expands the key, settles the IV and copies it into the chaining value; the
// mode loops then advance that value, so one call carries on where the last one stopped until
// ResetChain or a new Init. Encrypt and Decrypt choose the loop from CipherMode, while the Base64
// text operations use 8-bit CFB whatever the mode says.
[[noreturn]] void ModeNotBuilt() { throw ECipher("Cipher mode not supported"); }
}  // namespace

void TBlockCipher::Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  switch (CipherMode) {
    case TCipherMode::cmCBC:
      return EncryptCbc(in, out);
    case TCipherMode::cmCFB8bit:
      return EncryptCfb8(in, out);
    default:
      ModeNotBuilt();
  }
}

void TBlockCipher::Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  switch (CipherMode) {
    case TCipherMode::cmCBC:
      return DecryptCbc(in, out);
    case TCipherMode::cmCFB8bit:
      return DecryptCfb8(in, out);
    default:
      ModeNotBuilt();
  }
}

std::string TBlockCipher::EncryptToBase64(std::string_view text) {
  // Encrypted piece by piece into a small buffer and encoded straight into the
  // result, so a large text is not held a third time as ciphertext.
  constexpr std::size_t kPiece = 3 * 16384;  // whole Base64 groups
  std::string out;
  // Four characters for each started group of 3 bytes: a 4-byte text needs 4 * (6 / 3) = 8.
  ReserveLarge(out, 4 * ((text.size() + 2) / 3));
  Base64StreamEncoder encoder;
  std::array<std::uint8_t, kPiece> piece;
  std::size_t at = 0;
  do {  // at least once, so that an unkeyed cipher raises even for an empty text
    const std::size_t n = std::min(kPiece, text.size() - at);
    // The chaining value carries over between pieces, so the ciphertext equals that of one call
    // over the whole text.
    EncryptCfb8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()) + at, n), std::span(piece.data(), n));
    encoder.Update(std::string_view(reinterpret_cast<const char*>(piece.data()), n), out);
    at += n;
  } while (at < text.size());
  encoder.Final(out);
  return out;
}

std::string TBlockCipher::DecryptFromBase64(std::string_view text) {
  std::string bytes = Base64Decode(text);
  const std::span<std::uint8_t> b(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
  DecryptCfb8(b, b);
  return bytes;
}

void TBlockCipher128::WipeChain() noexcept {
  SecureFill(iv_.data(), 0xFF, iv_.size());
  SecureFill(chain_.data(), 0xFF, chain_.size());
  initialized_ = false;
}

void TBlockCipher128::CheckSizes(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (out.size() < in.size()) throw std::invalid_argument("output buffer shorter than input");
}

void TBlockCipher128::CheckInitialized() const {
  if (!initialized_) throw EBlockCipher(std::string(kCipherNotInitialized));
}

// The key must hold at least sizeBits bits: 132 bits need (132 + 7) / 8 = 17 bytes. A given IV
// must be exactly one block long. An earlier key is wiped before these checks, so it does not
// survive a rejected call.
void TBlockCipher128::Init(std::span<const std::uint8_t> key, int sizeBits, std::span<const std::uint8_t> iv) {
  if (initialized_) Wipe();
  if (sizeBits <= 0 || sizeBits % 4 != 0 || sizeBits > MaxKeySize() ||
      key.size() < std::size_t(sizeBits + 7) / 8 || (!iv.empty() && iv.size() != kBlockBytes))
    throw ECipher(std::string(kInvalidKeySize));
  initialized_ = true;  // EncryptBlock derives the IV below
  try {
    ExpandKey(key, sizeBits);
    if (!iv.empty()) {
      std::memcpy(iv_.data(), iv.data(), kBlockBytes);
    } else {
      // Without an IV, the encryption of a zero block under the new key takes its place, so the
      // same key leads to the same starting chain.
      iv_.fill(0);
      EncryptBlock(iv_.data(), iv_.data());
    }
    ResetChain();
  } catch (...) {
    // A failure in the key expansion or the IV step must not leave initialized_ set on a
    // half-keyed cipher.
    Wipe();
    throw;
  }
}

void TBlockCipher128::ResetChain() {
  CheckInitialized();
  chain_ = iv_;
}

// One routine serves both directions, because each arrives with the last whole ciphertext block,
// or the starting chain if there was none, in chain_. For 20 bytes r is 4 and the output stays 20
// bytes long. Afterwards chain_ holds keystream instead of ciphertext, so a partial block belongs
// at the end of a message.
void TBlockCipher128::CbcTail(const std::uint8_t* in, std::uint8_t* out, std::size_t r) {
  EncryptBlock(chain_.data(), chain_.data());
  for (std::size_t j = 0; j < r; ++j) out[j] = std::uint8_t(in[j] ^ chain_[j]);
}

void TBlockCipher128::EncryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckInitialized();
  CheckSizes(in, out);
  const std::size_t blocks = in.size() / kBlockBytes;
  Block t;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::size_t j = 0; j < kBlockBytes; ++j) t[j] = std::uint8_t(in[b * kBlockBytes + j] ^ chain_[j]);
    // Encrypting straight into chain_ makes this ciphertext block the chaining value of the next
    // one.
    EncryptBlock(t.data(), chain_.data());
    std::memcpy(out.data() + b * kBlockBytes, chain_.data(), kBlockBytes);
  }
  if (const std::size_t r = in.size() % kBlockBytes; r != 0)
    CbcTail(in.data() + blocks * kBlockBytes, out.data() + blocks * kBlockBytes, r);
  SecureWipe(t.data(), t.size());
}

void TBlockCipher128::DecryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckInitialized();
  CheckSizes(in, out);
  const std::size_t blocks = in.size() / kBlockBytes;
  Block c, p;
  for (std::size_t b = 0; b < blocks; ++b) {
    // The ciphertext is copied first because out may be the same memory as in, and it is needed
    // again as the next chaining value.
    std::memcpy(c.data(), in.data() + b * kBlockBytes, kBlockBytes);
    DecryptBlock(c.data(), p.data());
    for (std::size_t j = 0; j < kBlockBytes; ++j) out[b * kBlockBytes + j] = std::uint8_t(p[j] ^ chain_[j]);
    chain_ = c;
  }
  if (const std::size_t r = in.size() % kBlockBytes; r != 0)
    CbcTail(in.data() + blocks * kBlockBytes, out.data() + blocks * kBlockBytes, r);
  SecureWipe(p.data(), p.size());
}

void TBlockCipher128::EncryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckInitialized();
  CheckSizes(in, out);
  Block t;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Each byte costs a whole block encryption, of which only the first byte serves as keystream.
    EncryptBlock(chain_.data(), t.data());
    const std::uint8_t o = std::uint8_t(in[i] ^ t[0]);
    out[i] = o;
    // The chain is a 16-byte window over the ciphertext: the oldest byte drops out in front and
    // the new one enters at the end.
    std::memmove(chain_.data(), chain_.data() + 1, kBlockBytes - 1);
    chain_[kBlockBytes - 1] = o;
  }
  SecureWipe(t.data(), t.size());
}

void TBlockCipher128::DecryptCfb8(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  CheckInitialized();
  CheckSizes(in, out);
  Block t;
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Decryption also needs EncryptBlock, since both directions must produce the same keystream.
    EncryptBlock(chain_.data(), t.data());
    // Saved before out[i] is written, which may overwrite it when both buffers are the same.
    const std::uint8_t c = in[i];
    out[i] = std::uint8_t(c ^ t[0]);
    std::memmove(chain_.data(), chain_.data() + 1, kBlockBytes - 1);
    chain_[kBlockBytes - 1] = c;
  }
  SecureWipe(t.data(), t.size());
}

}  // namespace lockleaf::crypto
