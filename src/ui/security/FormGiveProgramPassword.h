// The window that asks for the program password when a message sent to the user is
// opened; the caller unlocks the key session with what Run returns.
#pragma once

#include "ui/security/GivePasswordWindow.h"

namespace lockleaf::ui {

class TFormGiveProgramPassword final : public TGivePasswordWindow {
  Q_OBJECT
 public:
  TFormGiveProgramPassword(Prompt& prompt, const LockEpoch& epoch, QWidget* parent = nullptr);
};

}  // namespace lockleaf::ui
