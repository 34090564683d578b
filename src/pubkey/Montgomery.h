// Montgomery arithmetic modulo an odd number, on 64-bit limbs (internal).
// Products are reduced without division; values live in the Montgomery domain
// (x R mod m, R = 2^(64 n)) between conversions.
#pragma once

#include <cstdint>
#include <vector>

#include "pubkey/BigNat.h"
#include "pubkey/BigNatWords.h"
#include "pubkey/MontgomeryRows.h"

namespace lockleaf::pubkey::detail {

using Limb = uint64_t;

class Montgomery {
 public:
  // modulus: odd, greater than 1.
  explicit Montgomery(const BigNat& modulus);

  int Limbs() const noexcept { return n_; }

  // r := a b / R mod m; a, b < m; r may alias a or b.
  void Multiply(Limb* r, const Limb* a, const Limb* b);
  // r := a^2 / R mod m.
  void Square(Limb* r, const Limb* a);
  // r := 2a mod m.
  void Double(Limb* r, const Limb* a) noexcept;
  // Into the domain: r := x R mod m (x reduced mod m first, any size).
  void ToDomain(Limb* r, const BigNat& x);
  // Out of the domain: the normalised value of a / R mod m.
  void FromDomain(BigNat& result, const Limb* a);
  // R mod m, the domain form of 1.
  void One(Limb* r) const noexcept;

 private:
  void Reduce(Limb* r);  // r := scratch_ / R mod m, scratch_ holding 2n limbs

  int n_;
  Limb inverse_;  // -m^-1 mod 2^64
  WipedBuffer<Limb> modulus_;
  WipedBuffer<Limb> rSquared_;  // R^2 mod m
  WipedBuffer<Limb> one_;       // R mod m
  WipedBuffer<Limb> scratch_;   // 2n + 1 limbs
  void (*mul_)(Limb* t, const Limb* a, const Limb* b, int n);
  void (*sqr_)(Limb* t, const Limb* a, int n);
  Limb (*redc_)(Limb* t, const Limb* m, Limb inverse, int n);
};

// Limb form of a value (n limbs, zero padded) and back.
void ToLimbs(Limb* out, int n, const BigNat& x) noexcept;
void FromLimbs(BigNat& out, const Limb* in, int n);

}  // namespace lockleaf::pubkey::detail
