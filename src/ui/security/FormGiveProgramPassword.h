// The program password dialog, shown when a message sent to the user is opened. It
// checks nothing and loads nothing: Run hands the password, taken once at GO, to the
// caller, which unlocks the key store with it.
#pragma once

#include <QDialog>

#include <optional>

#include "crypto/SecureString.h"

namespace lockleaf::ui {

class LockEpoch;
class Prompt;
class SecretField;

class TFormGiveProgramPassword final : public QDialog {
  Q_OBJECT
 public:
  // The prompt and the epoch must outlive the window.
  TFormGiveProgramPassword(Prompt& prompt, const LockEpoch& epoch, QWidget* parent = nullptr);

  // Shows the window modally through the prompt. The typed password (possibly empty)
  // after GO; nothing after Cancel, Escape, closing, or a lock while the window was
  // open. The field is empty afterwards in every case.
  std::optional<crypto::SecureString> Run();

  void BitBtnGOClick();
  void BitBtnCancelClick();

 private:
  void AbandonForLock();

  Prompt& prompt_;
  const LockEpoch& epoch_;
  SecretField* editProgramPassword_;
  std::optional<crypto::SecureString> taken_;
};

}  // namespace lockleaf::ui
