// Asks the processor once whether the MULX/ADOX/ADCX row can run.
#include "pubkey/MontgomeryRows.h"

#ifdef LOCKLEAF_HAVE_ADX_ROW
#include <cpuid.h>
#endif

namespace lockleaf::pubkey::detail {

namespace {

bool QueryMulxAdx() noexcept {
#ifdef LOCKLEAF_HAVE_ADX_ROW
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned kBmi2 = 1u << 8;
  constexpr unsigned kAdx = 1u << 19;
  return (ebx & kBmi2) != 0 && (ebx & kAdx) != 0;
#else
  return false;
#endif
}

}  // namespace

bool CpuHasMulxAdx() noexcept {
  static const bool has = QueryMulxAdx();
  return has;
}

}  // namespace lockleaf::pubkey::detail
