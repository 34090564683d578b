// Shared behaviour of the hash objects.
#include "crypto/Hash.h"

#include <string>

namespace lockleaf::crypto {

void THash::UpdateText(std::string_view text) {
  Update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void THash::CheckInitialized() const {
  if (!initialized_) throw EHash(std::string(kHashNotInitialized));
}

}  // namespace lockleaf::crypto
