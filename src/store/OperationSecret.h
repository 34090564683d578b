// A string that holds a secret for the length of one operation (a decrypted body, a
// message password drawn or decrypted) and is wiped when the operation ends, whatever
// way it ends. For the std::string results of the cipher and RSA calls.
#pragma once

#include <string>
#include <utility>

#include "crypto/Wipe.h"

namespace lockleaf::store {

// Secret strings of one operation, wiped when it ends.
struct Secret {
  std::string text;
  Secret() = default;
  explicit Secret(std::string t) : text(std::move(t)) {}
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() { crypto::SecureWipe(text); }
};

}  // namespace lockleaf::store
