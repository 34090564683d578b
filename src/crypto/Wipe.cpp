// Erasing secrets: stores followed by a compiler barrier, so that they are
// not removed as dead stores before the memory is released.
#include "crypto/Wipe.h"

#include <cstring>

namespace lockleaf::crypto {

void SecureFill(void* p, std::uint8_t value, std::size_t n) noexcept {
  // Empty storage may have no address at all, and memset must not be given null.
  if (n == 0) return;
  std::memset(p, value, n);
  // The compiler must assume the memory is read afterwards, so the stores stay.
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
