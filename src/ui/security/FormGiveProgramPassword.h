// The program password dialog shown when a message sent to the user is opened: checks the
// password and loads the key store; the caller then opens the message.
#pragma once

#include <QDialog>

#include "ui/shell/AppContext.h"

class QLineEdit;

namespace lockleaf::ui {

class TFormGiveProgramPassword final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormGiveProgramPassword(AppContext& ctx, QWidget* parent = nullptr);

  void BitBtnGOClick();
  void BitBtnCancelClick();

 private:
  AppContext& ctx_;
  QLineEdit* editProgramPassword_;
};

}  // namespace lockleaf::ui
