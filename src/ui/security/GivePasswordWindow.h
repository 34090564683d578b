// The small window that asks for one password and hands it to its caller: the message
// password of a type 1 message being opened, or the program password for a message sent
// to the user. It loads nothing: Run returns the password, taken once at GO.
#pragma once

#include <QDialog>

#include <optional>

#include "crypto/SecureString.h"

namespace lockleaf::ui {

class LockEpoch;
class Prompt;
class SecretField;

class TGivePasswordWindow : public QDialog {
  Q_OBJECT
 public:
  // Shows the window modally through the prompt. The typed password (possibly empty)
  // after GO; nothing after Cancel, Escape, closing, or a lock while the window was
  // open. The field is empty afterwards in every case.
  std::optional<crypto::SecureString> Run();

  void BitBtnGOClick();
  void BitBtnCancelClick();

 protected:
  // What tells the two windows apart: their names, caption and the field's label.
  struct Names {
    QString window, caption, label, labelName, fieldName;
  };
  // The prompt and the epoch must outlive the window.
  TGivePasswordWindow(const Names& names, Prompt& prompt, const LockEpoch& epoch, QWidget* parent);

 private:
  void AbandonForLock();

  Prompt& prompt_;
  const LockEpoch& epoch_;
  SecretField* field_;
  std::optional<crypto::SecureString> taken_;
};

}  // namespace lockleaf::ui
