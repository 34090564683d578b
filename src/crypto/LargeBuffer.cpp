// Huge-page advice for large buffers.
#include "crypto/LargeBuffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace lockleaf::crypto {

namespace {
// Grows strings to at least twice their capacity when they run out and, for requests of 4 MiB or
// more, asks for 2 MiB pages behind the new storage.
constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kWorthIt = 2 * kHugePage;
}  // namespace

void AdviseHugePages(void* p, std::size_t n) noexcept {
#ifdef MADV_HUGEPAGE
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  // Rounds the start up and the end down: a range from 1 to 7 MiB is advised from 2 to 6 MiB.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + n) & ~(kHugePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)p;
  (void)n;
#endif
}

void ReserveLarge(std::string& s, std::size_t n) {
  if (n <= s.capacity()) return;
  // Geometric growth keeps repeated appends linear.
  s.reserve(std::max(n, 2 * s.capacity()));
  if (n >= kWorthIt) AdviseHugePages(s.data(), s.capacity());
}

void ResizeLarge(std::string& s, std::size_t n) {
  // Reserving first places the advice before resize writes zeros into the new pages.
  ReserveLarge(s, n);
  s.resize(n);
}

}  // namespace lockleaf::crypto
