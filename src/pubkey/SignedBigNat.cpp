// Signed companion of BigNat and the modular inverse it serves (extended Euclid).
#include <utility>

#include "pubkey/BigNat.h"
#include "pubkey/BigNatWords.h"

namespace lockleaf::pubkey {

void SignedBigNatAssignZero(SignedBigNat& x) noexcept {
  x.Sign = 0;
  BigNatAssignZero(x.Value);
}

void SignedBigNatAssignOne(SignedBigNat& x) {
  x.Sign = 1;
  BigNatAssignOne(x.Value);
}

// The sign follows b's value, so zero gets sign 0; AddSigned looks only at Sign to spot a zero.
void SignedBigNatAssignBigNat(SignedBigNat& x, const BigNat& b) {
  BigNatAssign(x.Value, b);
  x.Sign = detail::IsValueZero(b) ? 0 : 1;
}

void SignedBigNatAssign(SignedBigNat& x, const SignedBigNat& y) {
  x.Sign = y.Sign;
  BigNatAssign(x.Value, y.Value);
}

bool SignedBigNatIsNegative(const SignedBigNat& x) noexcept { return x.Sign < 0; }

namespace {

// x := x + sign * |y|
void AddSigned(SignedBigNat& x, int8_t ySign, const BigNat& yValue) {
  if (ySign == 0) return;
  if (x.Sign == 0) {
    BigNatAssign(x.Value, yValue);
    x.Sign = ySign;
    return;
  }
  if (x.Sign == ySign) {
    BigNatAdd(x.Value, yValue);
    return;
  }
  // With opposite signs the comparison result picks the sign: for 3 + (-5), c is below 0, so x
  // takes y's sign and becomes -2.
  const int c = BigNatSubtract(x.Value, yValue);
  if (c == 0)
    x.Sign = 0;
  else if (c < 0)
    x.Sign = ySign;
}

}  // namespace

void SignedBigNatAdd(SignedBigNat& x, const SignedBigNat& y) {
  // Adding a number to itself needs a copy, since AddSigned would otherwise change x.Value while
  // reading it as the addend.
  const SignedBigNat copy = &x == &y ? y : SignedBigNat{};
  const SignedBigNat& addend = &x == &y ? copy : y;
  AddSigned(x, addend.Sign, addend.Value);
}

void SignedBigNatSubtract(SignedBigNat& x, const SignedBigNat& y) {
  const SignedBigNat copy = &x == &y ? y : SignedBigNat{};
  const SignedBigNat& subtrahend = &x == &y ? copy : y;
  AddSigned(x, static_cast<int8_t>(-subtrahend.Sign), subtrahend.Value);
}

void SignedBigNatMultiplyBigNat(SignedBigNat& x, const BigNat& b) {
  if (x.Sign == 0) return;
  if (detail::IsValueZero(b)) {
    SignedBigNatAssignZero(x);
    return;
  }
  BigNatMultiply(x.Value, x.Value, b);
}

// Each round keeps x0 congruent to prev * a modulo m, so when x1 reaches 0, x0 is the gcd, and
// prev is the inverse if that gcd is 1. For a = 3, m = 7 the quotients are 0, 2, 3 and prev ends
// at -2, which becomes 5.
bool BigNatModInverse(const BigNat& a, const BigNat& m, BigNat& r) {
  BigNat x0(a);
  BigNat x1(m);
  SignedBigNat prev;
  SignedBigNat cur;
  SignedBigNatAssignOne(prev);
  SignedBigNatAssignZero(cur);
  BigNat q;
  BigNat rem;
  SignedBigNat step;
  while (!detail::IsValueZero(x1)) {
    BigNatDivide(x0, x1, q, rem);
    x0 = std::move(x1);
    x1 = std::move(rem);
    // (prev, cur) := (cur, prev - q * cur)
    SignedBigNatAssign(step, cur);
    SignedBigNatMultiplyBigNat(step, q);
    SignedBigNatSubtract(prev, step);
    std::swap(prev, cur);
  }
  BigNatNormalise(x0);
  if (!BigNatIsOne(x0)) return false;
  if (SignedBigNatIsNegative(prev)) {
    SignedBigNat modulus;
    SignedBigNatAssignBigNat(modulus, m);
    // One addition is enough, as prev stays above -m. r is written only after m's last use, so it
    // may be the same object as a or m.
    SignedBigNatAdd(prev, modulus);
  }
  BigNatAssign(r, prev.Value);
  BigNatNormalise(r);
  return true;
}

}  // namespace lockleaf::pubkey
