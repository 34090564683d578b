// Erasing secrets: volatile stores so that the writes survive optimisation.
#include "crypto/Wipe.h"

namespace lockleaf::crypto {

void SecureFill(void* p, std::uint8_t value, std::size_t n) noexcept {
  volatile std::uint8_t* b = static_cast<volatile std::uint8_t*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = value;
  // Keeps the stores ordered before any later release of the memory.
  __asm__ __volatile__("" : : "r"(p) : "memory");
}

void SecureWipe(void* p, std::size_t n) noexcept { SecureFill(p, 0, n); }

void SecureWipe(std::string& s) noexcept {
  SecureWipe(s.data(), s.capacity());
  s.clear();
}

void SecureWipe(std::vector<std::uint8_t>& v) noexcept {
  SecureWipe(v.data(), v.capacity());
  v.clear();
}

}  // namespace lockleaf::crypto
