// The give-message-password window: takes the typed password for the caller, which opens
// the file with it.
#include "ui/security/FormGiveMessagePassword.h"

#include <QLineEdit>
#include <QPushButton>

#include "store/ProgramState.h"
#include "ui/seam/Guard.h"
#include "ui/security/PasswordDialogLayout.h"

namespace lockleaf::ui {

TFormGiveMessagePassword::TFormGiveMessagePassword(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  ctx_.FormGiveMessagePassword = this;
  setObjectName(QStringLiteral("FormGiveMessagePassword"));
  setWindowTitle(QStringLiteral("Give message password"));
  setWindowFlag(Qt::Tool);
  resize(600, 82);
  setMinimumSize(350, 80);

  const auto controls = BuildPasswordDialog(*this, QStringLiteral("Message password :"),
                                            QStringLiteral("LabelMessagePassword"),
                                            QStringLiteral("EditMessagePassword"));
  editPassword_ = controls.edit;
  QPushButton* go = controls.go;
  QPushButton* cancel = controls.cancel;

  connect(go, &QPushButton::clicked, this, Guarded(ctx_.Ask(), [this] { BitBtnGOClick(); }));
  connect(cancel, &QPushButton::clicked, this, Guarded(ctx_.Ask(), [this] { BitBtnCancelClick(); }));
  ctx_.clearPasswordFields.push_back([this] { editPassword_->clear(); });
}

void TFormGiveMessagePassword::BitBtnGOClick() {
  QByteArray utf8 = editPassword_->text().toUtf8();
  crypto::SecureString password;
  password.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  utf8.fill('\0');
  // The field is emptied and the window closed whatever the caller does with it.
  editPassword_->clear();
  taken_ = std::move(password);
  accept();
}

std::optional<crypto::SecureString> TFormGiveMessagePassword::TakePassword() {
  std::optional<crypto::SecureString> out = std::move(taken_);
  taken_.reset();
  return out;
}

void TFormGiveMessagePassword::BitBtnCancelClick() {
  taken_.reset();
  editPassword_->clear();
  reject();
}

}  // namespace lockleaf::ui
