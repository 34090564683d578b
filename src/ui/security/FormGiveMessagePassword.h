// The window that asks for the password of a type 1 message being opened; the caller
// opens the message with what Run returns.
#pragma once

#include "ui/security/GivePasswordWindow.h"

namespace lockleaf::ui {

class TFormGiveMessagePassword final : public TGivePasswordWindow {
  Q_OBJECT
 public:
  TFormGiveMessagePassword(Prompt& prompt, const LockEpoch& epoch, QWidget* parent = nullptr);
};

}  // namespace lockleaf::ui
