// Montgomery multiplication, squaring and reduction on 64-bit limbs, built from
// one row primitive (t += a * b) in its fastest form for this processor.
#include "pubkey/Montgomery.h"

#include <algorithm>
#include <utility>

namespace lockleaf::pubkey::detail {

namespace {

using Wide = unsigned __int128;
using RowFunction = uint64_t (*)(uint64_t* t, const uint64_t* a, size_t n, uint64_t b) noexcept;

// t := 2 t + the squares of a's limbs at even positions (the last step of squaring).
void DoubleAndAddDiagonal(Limb* t, const Limb* a, int n) noexcept {
  Limb shiftIn = 0;
  Limb carry = 0;
  for (int i = 0; i < n; ++i) {
    const Limb lo = t[2 * i];
    const Limb hi = t[2 * i + 1];
    const Limb doubledLo = (lo << 1) | shiftIn;
    const Limb doubledHi = (hi << 1) | (lo >> 63);
    shiftIn = hi >> 63;
    const Wide p = static_cast<Wide>(a[i]) * a[i];
    const Wide sumLo = static_cast<Wide>(doubledLo) + static_cast<Limb>(p) + carry;
    t[2 * i] = static_cast<Limb>(sumLo);
    const Wide sumHi = static_cast<Wide>(doubledHi) + static_cast<Limb>(p >> 64) + static_cast<Limb>(sumLo >> 64);
    t[2 * i + 1] = static_cast<Limb>(sumHi);
    carry = static_cast<Limb>(sumHi >> 64);
  }
}

// t (2n limbs) := a b.
template <RowFunction row>
void MulRows(Limb* t, const Limb* a, const Limb* b, int n) {
  std::fill(t, t + 2 * n, Limb{0});
  for (int i = 0; i < n; ++i) t[i + n] = row(t + i, a, static_cast<size_t>(n), b[i]);
}

// t (2n limbs) := a^2: the cross products once, doubled, plus the squares on the diagonal.
template <RowFunction row>
void SqrRows(Limb* t, const Limb* a, int n) {
  std::fill(t, t + 2 * n, Limb{0});
  for (int i = 0; i + 1 < n; ++i) t[i + n] = row(t + 2 * i + 1, a + i + 1, static_cast<size_t>(n - i - 1), a[i]);
  DoubleAndAddDiagonal(t, a, n);
}

// t (2n limbs) := t + q m for the q that clears the low n limbs; returns the carry
// out of the top limb. The reduced value is then t[n..2n) plus that carry times R.
template <RowFunction row>
Limb RedcRows(Limb* t, const Limb* m, Limb inverse, int n) {
  Limb extra = 0;
  for (int i = 0; i < n; ++i) {
    const Limb carry = row(t + i, m, static_cast<size_t>(n), t[i] * inverse);
    const Wide s = static_cast<Wide>(t[i + n]) + carry + extra;
    t[i + n] = static_cast<Limb>(s);
    extra = static_cast<Limb>(s >> 64);
  }
  return extra;
}

#ifdef LOCKLEAF_HAVE_ADX_ROW
// Kernels for the limb counts of the usual key sizes: every row unrolled.
template <int N>
void MulFixed(Limb* t, const Limb* a, const Limb* b, int) {
  std::fill(t, t + 2 * N, Limb{0});
  for (int i = 0; i < N; ++i) t[i + N] = AddMulRowFixed<N>(t + i, a, b[i]);
}

template <int N, size_t... I>
void SqrTriangle(Limb* t, const Limb* a, std::index_sequence<I...>) {
  ((t[I + N] = AddMulRowFixed<N - 1 - static_cast<int>(I)>(t + 2 * I + 1, a + I + 1, a[I])), ...);
}

template <int N>
void SqrFixed(Limb* t, const Limb* a, int) {
  std::fill(t, t + 2 * N, Limb{0});
  SqrTriangle<N>(t, a, std::make_index_sequence<N - 1>{});
  DoubleAndAddDiagonal(t, a, N);
}

template <int N>
Limb RedcFixed(Limb* t, const Limb* m, Limb inverse, int) {
  Limb extra = 0;
  for (int i = 0; i < N; ++i) {
    const Limb carry = AddMulRowFixed<N>(t + i, m, t[i] * inverse);
    const Wide s = static_cast<Wide>(t[i + N]) + carry + extra;
    t[i + N] = static_cast<Limb>(s);
    extra = static_cast<Limb>(s >> 64);
  }
  return extra;
}
#endif

// r := v - m when v (with its carry bit) is at least m, else v; without a branch on the value.
void FinalSubtract(Limb* r, const Limb* v, Limb carry, const Limb* m, int n) noexcept {
  Limb borrow = 0;
  for (int i = 0; i < n; ++i) {
    const Wide d = static_cast<Wide>(v[i]) - m[i] - borrow;
    r[i] = static_cast<Limb>(d);
    borrow = static_cast<Limb>(d >> 64) & 1u;
  }
  // Keep the difference when there was a carry or no borrow.
  const Limb keep = static_cast<Limb>(0) - (carry | (borrow ^ 1u));
  for (int i = 0; i < n; ++i) r[i] = (r[i] & keep) | (v[i] & ~keep);
}

}  // namespace

void ToLimbs(Limb* out, int n, const BigNat& x) noexcept {
  std::fill(out, out + n, Limb{0});
  const int32_t used = std::min<int32_t>(ValueLength(x), 2 * n);
  for (int32_t i = 0; i < used; ++i) out[i / 2] |= static_cast<Limb>(x.Words[i]) << (32 * (i % 2));
}

void FromLimbs(BigNat& out, const Limb* in, int n) {
  BigNatSetSize(out, 2 * n);
  for (int i = 0; i < n; ++i) {
    out.Words[2 * i] = static_cast<uint32_t>(in[i]);
    out.Words[2 * i + 1] = static_cast<uint32_t>(in[i] >> 32);
  }
  BigNatNormalise(out);
}

Montgomery::Montgomery(const BigNat& modulus)
    : n_((ValueLength(modulus) + 1) / 2),
      inverse_(0),
      modulus_(static_cast<size_t>(n_)),
      rSquared_(static_cast<size_t>(n_)),
      one_(static_cast<size_t>(n_)),
      scratch_(2 * static_cast<size_t>(n_) + 1) {
  ToLimbs(modulus_.data(), n_, modulus);
  // Newton's iteration doubles the correct low bits of m0^-1 each step (3 -> 96).
  const Limb m0 = modulus_[0];
  Limb x = m0;
  for (int i = 0; i < 5; ++i) x *= 2 - m0 * x;
  inverse_ = static_cast<Limb>(0) - x;

  // R mod m and R^2 mod m by long division of 2^(64 n) and 2^(128 n).
  const int32_t nb = ValueLength(modulus);
  const int32_t na = 4 * n_ + 1;
  WipedBuffer<uint32_t> power(static_cast<size_t>(na));
  WipedBuffer<uint32_t> rem(static_cast<size_t>(nb));
  BigNat value;
  power[static_cast<size_t>(na - 1)] = 1;
  DivideWords(power.data(), na, modulus.Words, nb, nullptr, rem.data());
  BigNatSetSize(value, nb);
  std::copy(rem.data(), rem.data() + nb, value.Words);
  ToLimbs(rSquared_.data(), n_, value);
  power[static_cast<size_t>(na - 1)] = 0;
  power[static_cast<size_t>(2 * n_)] = 1;
  DivideWords(power.data(), 2 * n_ + 1, modulus.Words, nb, nullptr, rem.data());
  std::copy(rem.data(), rem.data() + nb, value.Words);
  ToLimbs(one_.data(), n_, value);

#ifdef LOCKLEAF_HAVE_ADX_ROW
  if (CpuHasMulxAdx()) {
    if (n_ == 8 || n_ == 16 || n_ == 32) {
      mul_ = n_ == 8 ? &MulFixed<8> : n_ == 16 ? &MulFixed<16> : &MulFixed<32>;
      sqr_ = n_ == 8 ? &SqrFixed<8> : n_ == 16 ? &SqrFixed<16> : &SqrFixed<32>;
      redc_ = n_ == 8 ? &RedcFixed<8> : n_ == 16 ? &RedcFixed<16> : &RedcFixed<32>;
      return;
    }
    if (n_ == 64) {  // the triangle of squaring would be too much code unrolled
      mul_ = &MulFixed<64>;
      sqr_ = &SqrRows<AddMulRowAdx>;
      redc_ = &RedcFixed<64>;
      return;
    }
    mul_ = &MulRows<AddMulRowAdx>;
    sqr_ = &SqrRows<AddMulRowAdx>;
    redc_ = &RedcRows<AddMulRowAdx>;
    return;
  }
#endif
  mul_ = &MulRows<AddMulRowPortable>;
  sqr_ = &SqrRows<AddMulRowPortable>;
  redc_ = &RedcRows<AddMulRowPortable>;
}

void Montgomery::Reduce(Limb* r) {
  const Limb carry = redc_(scratch_.data(), modulus_.data(), inverse_, n_);
  FinalSubtract(r, scratch_.data() + n_, carry, modulus_.data(), n_);
}

void Montgomery::Multiply(Limb* r, const Limb* a, const Limb* b) {
  mul_(scratch_.data(), a, b, n_);
  Reduce(r);
}

void Montgomery::Square(Limb* r, const Limb* a) {
  sqr_(scratch_.data(), a, n_);
  Reduce(r);
}

void Montgomery::Double(Limb* r, const Limb* a) noexcept {
  Limb high = 0;
  Limb* doubled = scratch_.data();
  for (int i = 0; i < n_; ++i) {
    doubled[i] = (a[i] << 1) | high;
    high = a[i] >> 63;
  }
  FinalSubtract(r, doubled, high, modulus_.data(), n_);
}

void Montgomery::ToDomain(Limb* r, const BigNat& x) {
  BigNat modulus;
  FromLimbs(modulus, modulus_.data(), n_);
  BigNat reduced;
  BigNatMod(x, modulus, reduced);
  WipedBuffer<Limb> limbs(static_cast<size_t>(n_));
  ToLimbs(limbs.data(), n_, reduced);
  Multiply(r, limbs.data(), rSquared_.data());
}

void Montgomery::FromDomain(BigNat& result, const Limb* a) {
  std::copy(a, a + n_, scratch_.data());
  std::fill(scratch_.data() + n_, scratch_.data() + 2 * n_, Limb{0});
  WipedBuffer<Limb> out(static_cast<size_t>(n_));
  Reduce(out.data());
  FromLimbs(result, out.data(), n_);
}

void Montgomery::One(Limb* r) const noexcept { std::copy(one_.data(), one_.data() + n_, r); }

}  // namespace lockleaf::pubkey::detail
