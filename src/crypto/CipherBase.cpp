// Pass-phrase keying and the stream operations shared by every cipher.
#include "crypto/CipherBase.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {

// Keys a cipher from a pass phrase and runs streams through it. InitFromPassPhrase hashes the
// phrase and hands the digest to the cipher's own Init without an IV, so the IV follows from the
// key; a failure on the way becomes a single ECipher message. EncryptStream and DecryptStream
// share RunStream, which processes one buffer in place and leaves the chaining between buffers to
// the cipher.
void TCipher::InitFromPassPhrase(std::string_view passPhrase, THash& hash) {
  if (initialized_) Wipe();
  std::array<std::uint8_t, 64> digest;  // room for the largest digest of the family
  digest.fill(0xFF);
  try {
    const int hashBits = hash.HashSize();
    if (hashBits <= 0 || std::size_t(hashBits / 8) > digest.size()) throw ECipher("digest size");
    const std::span<std::uint8_t> out(digest.data(), std::size_t(hashBits / 8));
    hash.Init();
    hash.UpdateText(passPhrase);
    hash.Final(out);
    // A digest longer than the cipher takes is cut: 512 bits with a limit of 256 leave the first
    // 256 as the key.
    const int keyBits = std::min(hashBits, MaxKeySize());
    Init(out, keyBits);
  } catch (...) {
    SecureFill(digest.data(), 0xFF, digest.size());
    hash.Wipe();
    throw ECipher(std::string(kPassPhraseKeyingFailed));
  }
  SecureFill(digest.data(), 0xFF, digest.size());
}

namespace {

template <class Process>
std::uint64_t RunStream(std::istream& source, std::ostream& target, std::uint64_t size, Process process) {
  constexpr std::size_t kBuffer = 8192;
  std::array<std::uint8_t, kBuffer> buffer{};
  std::uint64_t total = 0;
  auto step = [&](std::size_t want) {
    source.read(reinterpret_cast<char*>(buffer.data()), std::streamsize(want));
    // A source that ends early is not an error here; the caller sees the shortfall in the returned
    // total.
    const auto n = std::size_t(std::max<std::streamsize>(source.gcount(), 0));
    total += n;
    const std::span<std::uint8_t> part(buffer.data(), n);
    process(part);
    target.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(n));
    if (!target) throw std::runtime_error("Stream write error");
  };
  try {
    for (std::uint64_t i = 0; i < size / kBuffer; ++i) step(kBuffer);
    // For 20000 bytes, two full buffers of 8192 are followed by one of 3616.
    if (size % kBuffer != 0) step(std::size_t(size % kBuffer));
  } catch (...) {
    SecureWipe(buffer.data(), buffer.size());
    throw;
  }
  SecureWipe(buffer.data(), buffer.size());
  return total;
}

}  // namespace

std::uint64_t TCipher::EncryptStream(std::istream& source, std::ostream& target, std::uint64_t size) {
  return RunStream(source, target, size, [this](std::span<std::uint8_t> b) { Encrypt(b, b); });
}

std::uint64_t TCipher::DecryptStream(std::istream& source, std::ostream& target, std::uint64_t size) {
  return RunStream(source, target, size, [this](std::span<std::uint8_t> b) { Decrypt(b, b); });
}

}  // namespace lockleaf::crypto
