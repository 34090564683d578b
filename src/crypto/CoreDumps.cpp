// Core dumps off: the size limit for this process and its children, and the
// dumpable flag, which also covers a core pattern that pipes to a handler (the
// limit alone does not stop those).
#include "crypto/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace lockleaf::crypto {

bool DisableCoreDumps() noexcept {
  const rlimit none{0, 0};
  const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
  const bool undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  return limited && undumpable;
}

}  // namespace lockleaf::crypto
