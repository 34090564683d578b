// The main window's caption before a key store names its user.
#pragma once

namespace lockleaf::ui {

inline const char* const kProgramCaption = "Lockleaf v1.2";

}  // namespace lockleaf::ui
