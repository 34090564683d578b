// Constant tables of the table-driven AES rounds, derived from the field
// arithmetic at compile time. Column words hold row 0 in the low byte.
#pragma once

#include <array>
#include <cstdint>

namespace lockleaf::crypto::aes {

struct Tables {
  std::array<std::uint8_t, 256> sbox{};
  std::array<std::uint8_t, 256> invSbox{};
  alignas(64) std::array<std::uint32_t, 256> te[4]{};  // SubBytes + MixColumns, one per input row
  alignas(64) std::array<std::uint32_t, 256> td[4]{};  // InvSubBytes + InvMixColumns
};

namespace detail {

constexpr std::uint8_t XTime(std::uint8_t x) { return std::uint8_t((x << 1) ^ ((x >> 7) * 0x1b)); }

constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b) {
  std::uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

constexpr std::uint32_t Rotl(std::uint32_t v, int n) { return n == 0 ? v : (v << n) | (v >> (32 - n)); }

constexpr Tables MakeTables() {
  Tables t{};
  // Multiplicative inverse via powers of the generator 3.
  std::uint8_t exp[256]{}, log[256]{};
  std::uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    exp[i] = x;
    log[x] = std::uint8_t(i);
    x = Mul(x, 3);
  }
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t inv = i == 0 ? 0 : exp[(255 - log[i]) % 255];
    std::uint8_t s = inv;
    std::uint8_t r = inv;
    for (int k = 0; k < 4; ++k) {
      r = std::uint8_t((r << 1) | (r >> 7));
      s ^= r;
    }
    s ^= 0x63;
    t.sbox[std::size_t(i)] = s;
    t.invSbox[s] = std::uint8_t(i);
  }
  for (int i = 0; i < 256; ++i) {
    const std::uint8_t s = t.sbox[std::size_t(i)];
    const std::uint32_t e = std::uint32_t(Mul(s, 2)) | std::uint32_t(s) << 8 | std::uint32_t(s) << 16 |
                            std::uint32_t(Mul(s, 3)) << 24;
    const std::uint8_t v = t.invSbox[std::size_t(i)];
    const std::uint32_t d = std::uint32_t(Mul(v, 14)) | std::uint32_t(Mul(v, 9)) << 8 |
                            std::uint32_t(Mul(v, 13)) << 16 | std::uint32_t(Mul(v, 11)) << 24;
    for (int r = 0; r < 4; ++r) {
      t.te[r][std::size_t(i)] = Rotl(e, 8 * r);
      t.td[r][std::size_t(i)] = Rotl(d, 8 * r);
    }
  }
  return t;
}

}  // namespace detail

inline constexpr Tables kTables = detail::MakeTables();

}  // namespace lockleaf::crypto::aes
