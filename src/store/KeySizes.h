// The sizes of the own RSA key pair: those the receiver settings window and
// lockleaf-cli offer, and the one a new pair gets unless the user picks another.
#pragma once

#include <algorithm>
#include <array>
#include <optional>

namespace lockleaf::store {

inline constexpr std::array<int, 4> kOfferedKeySizes{1024, 2048, 3072, 4096};
// 1024 bits stays offered so that pairs made with it keep working, but a new
// pair is not made that weak by default.
inline constexpr int kDefaultKeySize = 3072;

// What the key size list shows once the key store is read: the size of the pair
// the store holds, so that the user sees what friends have, or the default for a
// new pair when the store holds none (a new store's key size entry belongs to no
// pair) or names a size that is not offered.
constexpr int KeySizeToShow(std::optional<int> storedSize, bool storeHoldsPair) {
  if (storeHoldsPair && storedSize &&
      std::find(kOfferedKeySizes.begin(), kOfferedKeySizes.end(), *storedSize) != kOfferedKeySizes.end())
    return *storedSize;
  return kDefaultKeySize;
}

}  // namespace lockleaf::store
