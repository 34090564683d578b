// RFC 3394 wrapping with the default initial value A6A6A6A6A6A6A6A6; every
// schedule and working block is wiped before return.
#include "crypto/KeyWrap.h"

#include <array>
#include <cstring>
#include <stdexcept>

#include "crypto/Hmac.h"
#include "crypto/Wipe.h"

namespace lockleaf::crypto {
namespace {

// Seals key data under another key and opens it again. Wrapping carries an 8-byte check value,
// starting as kInitialValue, through six passes over the data, encrypting it with one 8-byte piece
// at a time. Unwrapping runs the same steps backwards and hands out the data only if the check
// value returns to kInitialValue. Both directions expand the key through KeySchedule, and the
// overloads without kernels pass in the default ones.
constexpr std::array<std::uint8_t, 8> kInitialValue = {0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6, 0xA6};

// A schedule that wipes itself, however the function ends.
struct KeySchedule {
  explicit KeySchedule(std::span<const std::uint8_t> kek) {
    // The size check comes before the expansion because a constructor that throws skips the
    // destructor, and with it the wipe.
    if (kek.size() != 16 && kek.size() != 24 && kek.size() != 32)
      throw std::invalid_argument("key wrap key must be 16, 24 or 32 bytes");
    aes::ExpandKey(schedule, kek.data(), static_cast<int>(kek.size()));
  }
  ~KeySchedule() { SecureWipe(&schedule, sizeof schedule); }
  aes::Schedule schedule{};
};

// XORs t into the 8 bytes at a as a big-endian number: t = 0x0102 changes a[7] by 0x02 and a[6] by
// 0x01.
void XorCounter(std::uint8_t* a, std::uint64_t t) noexcept {
  for (int i = 7; i >= 0; --i, t >>= 8) a[i] ^= static_cast<std::uint8_t>(t);
}

}  // namespace

std::vector<std::uint8_t> AesKeyWrap(std::span<const std::uint8_t> kek, std::span<const std::uint8_t> keyData) {
  return AesKeyWrap(kek, keyData, aes::DefaultKernels());
}

std::vector<std::uint8_t> AesKeyWrap(std::span<const std::uint8_t> kek, std::span<const std::uint8_t> keyData,
                                     const aes::Kernels& kernels) {
  if (keyData.size() < 16 || keyData.size() % 8 != 0)
    throw std::invalid_argument("wrapped key data must be a multiple of 8 bytes, at least 16");
  const KeySchedule key(kek);
  const std::size_t n = keyData.size() / 8;
  std::vector<std::uint8_t> out(keyData.size() + 8);
  std::memcpy(out.data(), kInitialValue.data(), 8);
  std::memcpy(out.data() + 8, keyData.data(), keyData.size());
  std::array<std::uint8_t, 16> b{};
  for (std::uint64_t j = 0; j < 6; ++j) {
    for (std::size_t i = 1; i <= n; ++i) {
      std::memcpy(b.data(), out.data(), 8);
      std::memcpy(b.data() + 8, out.data() + 8 * i, 8);
      kernels.encryptBlock(key.schedule, b.data(), b.data());
      // The counter runs from 1 to 6n without a gap: with n = 2, the last step has j = 5 and i =
      // 2, giving 12.
      XorCounter(b.data(), n * j + i);
      std::memcpy(out.data(), b.data(), 8);
      std::memcpy(out.data() + 8 * i, b.data() + 8, 8);
    }
  }
  SecureWipe(b.data(), b.size());
  return out;
}

std::optional<std::vector<std::uint8_t>> AesKeyUnwrap(std::span<const std::uint8_t> kek,
                                                      std::span<const std::uint8_t> wrapped) {
  return AesKeyUnwrap(kek, wrapped, aes::DefaultKernels());
}

std::optional<std::vector<std::uint8_t>> AesKeyUnwrap(std::span<const std::uint8_t> kek,
                                                      std::span<const std::uint8_t> wrapped,
                                                      const aes::Kernels& kernels) {
  // A bad wrapped size counts as a refusal and is tested before the kek, whose own bad size throws
  // instead.
  if (wrapped.size() < 24 || wrapped.size() % 8 != 0) return std::nullopt;
  const KeySchedule key(kek);
  const std::size_t n = wrapped.size() / 8 - 1;
  std::array<std::uint8_t, 8> a{};
  std::memcpy(a.data(), wrapped.data(), 8);
  std::vector<std::uint8_t> r(wrapped.begin() + 8, wrapped.end());
  std::array<std::uint8_t, 16> b{};
  for (std::uint64_t j = 6; j-- > 0;) {
    for (std::size_t i = n; i >= 1; --i) {
      std::memcpy(b.data(), a.data(), 8);
      // Wrapping applied the counter after encrypting, so here it has to come off before
      // decrypting.
      XorCounter(b.data(), n * j + i);
      std::memcpy(b.data() + 8, r.data() + 8 * (i - 1), 8);
      kernels.decryptBlock(key.schedule, b.data(), b.data());
      std::memcpy(a.data(), b.data(), 8);
      std::memcpy(r.data() + 8 * (i - 1), b.data() + 8, 8);
    }
  }
  SecureWipe(b.data(), b.size());
  const bool intact = EqualInConstantTime(a, kInitialValue);
  SecureWipe(a.data(), a.size());
  if (!intact) {
    SecureWipe(r);
    return std::nullopt;
  }
  return r;
}

}  // namespace lockleaf::crypto
