// Modular exponentiation: left-to-right sliding window, Montgomery arithmetic for
// odd moduli and multiply-then-divide for even ones. The result equals the plain
// right-to-left square-and-multiply with a division after every product.
#include <algorithm>

#include "pubkey/BigNat.h"
#include "pubkey/BigNatWords.h"
#include "pubkey/Montgomery.h"

namespace lockleaf::pubkey {

namespace {

using detail::Limb;

bool ExponentBit(const BigNat& e, int32_t i) noexcept { return ((e.Words[i / 32] >> (i % 32)) & 1u) != 0; }

int WindowBits(int32_t exponentBits) noexcept {
  if (exponentBits > 671) return 6;
  if (exponentBits > 239) return 5;
  if (exponentBits > 79) return 4;
  if (exponentBits > 23) return 3;
  return 1;
}

// Walks the exponent from the top: square() for every bit, multiply(k) after the
// last bit of each window whose odd value is 2k + 1; start(k) replaces the first
// squarings and multiplication.
template <typename Start, typename SquareFn, typename MultiplyFn>
void SlidingWindow(const BigNat& e, int window, Start start, SquareFn square, MultiplyFn multiply) {
  int32_t i = BigNatHighestSetBit(e);
  bool started = false;
  while (i >= 0) {
    if (!ExponentBit(e, i)) {
      square();
      --i;
      continue;
    }
    int32_t low = std::max<int32_t>(i - window + 1, 0);
    while (!ExponentBit(e, low)) ++low;
    uint32_t value = 0;
    for (int32_t k = i; k >= low; --k) value = (value << 1) | (ExponentBit(e, k) ? 1u : 0u);
    if (started) {
      for (int32_t k = i; k >= low; --k) square();
      multiply(value >> 1);
    } else {
      start(value >> 1);
      started = true;
    }
    i = low - 1;
  }
}

void MontgomeryPower(BigNat& result, const BigNat& a, const BigNat& e, const BigNat& m) {
  detail::Montgomery mont(m);
  const auto n = static_cast<size_t>(mont.Limbs());
  detail::WipedBuffer<Limb> acc(n);
  const int32_t bits = BigNatHighestSetBit(e) + 1;

  if (detail::ValueLength(a) == 1 && a.Words[0] == 2) {
    // Base two (the Fermat rounds of prime searches): doubling replaces the multiplications.
    mont.ToDomain(acc.data(), a);
    for (int32_t i = bits - 2; i >= 0; --i) {
      mont.Square(acc.data(), acc.data());
      if (ExponentBit(e, i)) mont.Double(acc.data(), acc.data());
    }
    mont.FromDomain(result, acc.data());
    return;
  }

  const int window = WindowBits(bits);
  const size_t entries = size_t{1} << (window - 1);
  detail::WipedBuffer<Limb> table(entries * n);  // a^1, a^3, a^5, ... in the domain
  mont.ToDomain(table.data(), a);
  if (entries > 1) {
    detail::WipedBuffer<Limb> square(n);
    mont.Square(square.data(), table.data());
    for (size_t k = 1; k < entries; ++k) mont.Multiply(table.data() + k * n, table.data() + (k - 1) * n, square.data());
  }
  SlidingWindow(
      e, window, [&](uint32_t k) { std::copy(table.data() + k * n, table.data() + (k + 1) * n, acc.data()); },
      [&] { mont.Square(acc.data(), acc.data()); },
      [&](uint32_t k) { mont.Multiply(acc.data(), acc.data(), table.data() + k * n); });
  mont.FromDomain(result, acc.data());
}

void GeneralPower(BigNat& result, const BigNat& a, const BigNat& e, const BigNat& m) {
  const int window = WindowBits(BigNatHighestSetBit(e) + 1);
  const size_t entries = size_t{1} << (window - 1);
  std::vector<BigNat> table(entries);
  BigNatMod(a, m, table[0]);
  if (entries > 1) {
    BigNat square;
    BigNatMultiply(square, table[0], table[0]);
    BigNatMod(square, m, square);
    for (size_t k = 1; k < entries; ++k) {
      BigNatMultiply(table[k], table[k - 1], square);
      BigNatMod(table[k], m, table[k]);
    }
  }
  BigNat acc;
  SlidingWindow(
      e, window, [&](uint32_t k) { BigNatAssign(acc, table[k]); },
      [&] {
        BigNatMultiply(acc, acc, acc);
        BigNatMod(acc, m, acc);
      },
      [&](uint32_t k) {
        BigNatMultiply(acc, acc, table[k]);
        BigNatMod(acc, m, acc);
      });
  detail::TakeResult(result, acc);
}

}  // namespace

void BigNatPowerMod(BigNat& r, const BigNat& a, const BigNat& e, const BigNat& m) {
  if (detail::IsValueZero(e)) {
    BigNatAssignOne(r);
    return;
  }
  if (detail::IsValueZero(m)) throw EBigNatDivision();
  if (detail::ValueLength(m) == 1 && m.Words[0] == 1) {
    BigNatAssignZero(r);
    return;
  }
  // r is written only at the end, so it may be any of the operands.
  BigNat result;
  if (BigNatIsOdd(m))
    MontgomeryPower(result, a, e, m);
  else
    GeneralPower(result, a, e, m);
  detail::TakeResult(r, result);
}

}  // namespace lockleaf::pubkey
