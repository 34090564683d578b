// The window that asks for the password of a type 1 message being opened.
#pragma once

#include <QDialog>

#include <optional>

#include "crypto/SecureString.h"
#include "ui/shell/AppContext.h"

class QLineEdit;

namespace lockleaf::ui {

class TFormGiveMessagePassword final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormGiveMessagePassword(AppContext& ctx, QWidget* parent = nullptr);

  void BitBtnGOClick();
  void BitBtnCancelClick();
  // The password taken at GO, handed out once; nothing after Cancel.
  std::optional<crypto::SecureString> TakePassword();

 private:
  std::optional<crypto::SecureString> taken_;
  AppContext& ctx_;
  QLineEdit* editPassword_;
};

}  // namespace lockleaf::ui
