// See Secrets.h.
#include "ui/security/Secrets.h"

#include "store/ProgramPassword.h"

namespace lockleaf::ui {

// Has the store forget the state's secrets, then runs each field's clearer, carrying on past one
// that throws.
void ForgetSecrets(AppContext& ctx) noexcept {
  if (ctx.state != nullptr) store::ForgetSecrets(*ctx.state);
  for (const auto& clear : ctx.clearPasswordFields) {
    try {
      clear();
    } catch (...) {
    }
  }
}

}  // namespace lockleaf::ui
