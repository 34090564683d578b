// The give-message-password window: loads the file named by the main window's open
// dialog with the typed password.
#include "ui/security/FormGiveMessagePassword.h"

#include <QLineEdit>
#include <QPushButton>

#include "store/ProgramState.h"
#include "ui/shell/FormMain.h"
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
  std::string password = editPassword_->text().toStdString();
  // The field is emptied and the window closed whatever the load does.
  editPassword_->clear();
  accept();
  if (password.empty()) return;
  try {
    ctx_.FormMain->LoadMessageIntoEditor(password);
  } catch (...) {
    store::WipeText(password);
    throw;
  }
  store::WipeText(password);
}

void TFormGiveMessagePassword::BitBtnCancelClick() {
  editPassword_->clear();
  reject();
}

}  // namespace lockleaf::ui
