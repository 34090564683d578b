// The key size rule shared by the RSA operations (internal).
#pragma once

#include <cstdint>

#include "pubkey/Rsa.h"

namespace lockleaf::pubkey::detail {

inline constexpr const char* kInvalidKeySize = "Invalid RSA key size";

// A positive multiple of 32, else ERSA "Invalid RSA key size".
inline void CheckKeySize(int32_t keyBits) {
  if (keyBits < 1 || keyBits % 32 != 0) throw ERSA(kInvalidKeySize);
}

}  // namespace lockleaf::pubkey::detail
