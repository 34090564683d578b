// Forgetting the secrets held in memory: the program state's password and key texts, and
// every registered password field of the windows.
#pragma once

#include "ui/shell/AppContext.h"

namespace lockleaf::ui {

void ForgetSecrets(AppContext& ctx) noexcept;

}  // namespace lockleaf::ui
