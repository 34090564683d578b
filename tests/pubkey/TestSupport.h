// Helpers of the public-key tests: values from and to libcrypto's BIGNUM (the
// oracle) and scripted random sources.
#pragma once

#include <openssl/bn.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "pubkey/BigNat.h"
#include "pubkey/Random.h"

namespace lockleaf::pubkey::testing {

struct BnFree {
  void operator()(BIGNUM* b) const noexcept { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

inline Bn NewBn() { return Bn(BN_new()); }

inline Bn ToBn(const BigNat& a) {
  std::vector<unsigned char> bytes;
  for (int32_t i = a.Used - 1; i >= 0; --i)
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<unsigned char>(a.Words[i] >> s));
  return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

inline std::string BnHex(const BIGNUM* b) {
  char* text = BN_bn2hex(b);
  std::string s(text);
  OPENSSL_free(text);
  return s;
}

// Normalised value of a BIGNUM.
inline BigNat FromBn(const BIGNUM* b) {
  BigNat a;
  BigNatFromHex(BnHex(b), a);
  BigNatNormalise(a);
  return a;
}

inline BigNat Hex(std::string_view text) {
  BigNat a;
  BigNatFromHex(text, a);
  return a;
}

inline BigNat Word(uint32_t w) {
  BigNat a;
  BigNatAssignWord(a, w);
  return a;
}

// Same value as text, normalised or not: compares values via libcrypto.
inline bool SameValue(const BigNat& a, const BIGNUM* b) {
  const Bn x = ToBn(a);
  return BN_cmp(x.get(), b) == 0;
}

inline bool IsNormalised(const BigNat& a) { return a.Used == 0 || a.Words[a.Used - 1] != 0; }

// Hands out the given words in order, then fails the test by throwing.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<uint32_t> words) : words_(words.begin(), words.end()) {}
  uint32_t RandomWord32() override {
    if (words_.empty()) throw std::logic_error("scripted random words exhausted");
    const uint32_t w = words_.front();
    words_.pop_front();
    ++drawn_;
    return w;
  }
  int Drawn() const { return drawn_; }

 private:
  std::deque<uint32_t> words_;
  int drawn_ = 0;
};

}  // namespace lockleaf::pubkey::testing
