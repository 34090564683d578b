// The program password dialog: unlocks the key store for the received message the caller opens.
#include "ui/security/FormGiveProgramPassword.h"

#include <QLineEdit>
#include <QPushButton>

#include "LockleafConfig.h"
#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "store/ProgramState.h"
#include "store/StoreError.h"
#include "ui/seam/Guard.h"
#include "ui/security/PasswordDialogLayout.h"
#include "ui/security/Secrets.h"

namespace lockleaf::ui {

TFormGiveProgramPassword::TFormGiveProgramPassword(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  ctx_.FormGiveProgramPassword = this;
  setObjectName(QStringLiteral("FormGiveProgramPassword"));
  setWindowTitle(QStringLiteral("Give program password"));
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  resize(600, 80);
  setMinimumSize(350, 80);

  const QString defaultPassword = QString::fromUtf8(config::DefaultProgramPassword.data(),
                                                    static_cast<qsizetype>(config::DefaultProgramPassword.size()));
  const auto controls = BuildPasswordDialog(
      *this, QStringLiteral("Program password (default : ") + defaultPassword + QStringLiteral(")"),
      QStringLiteral("LabelProgramPassword"), QStringLiteral("EditProgramPassword"));
  editProgramPassword_ = controls.edit;
  QPushButton* go = controls.go;
  QPushButton* cancel = controls.cancel;

  connect(go, &QPushButton::clicked, this, Guarded(ctx_.Ask(), [this] { BitBtnGOClick(); }));
  connect(cancel, &QPushButton::clicked, this, Guarded(ctx_.Ask(), [this] { BitBtnCancelClick(); }));
}

void TFormGiveProgramPassword::BitBtnGOClick() {
  std::string password = editProgramPassword_->text().toStdString();
  bool right = false;
  try {
    right = store::CheckProgramPassword(ctx_.ProgramPath(), password);
  } catch (const store::StoreError& e) {
    // An unreadable key store is shown and counts as a failed check.
    store::WipeText(password);
    ctx_.Ask().Error(QString::fromUtf8(e.what()));
    reject();
    return;
  }
  if (!right) {
    // The typed text stays for the next showing; no message.
    store::WipeText(password);
    reject();
    return;
  }
  // The window is closed in every case, also when loading below fails.
  accept();
  try {
    ForgetSecrets(ctx_);
    store::ProgramState& state = *ctx_.state;
    state.CurrentProgramPassword = password;
    const store::KeyStoreImage image = store::LoadKeyStore(ctx_.ProgramPath(), state.CurrentProgramPassword);
    state.KeySize = image.keySize.value_or(0);
    state.MyPublicKey = image.myPublicKey;
    state.MyPrivateKey = image.myPrivateKey;
    state.MyModulus = image.myModulus;
    for (const auto& hook : ctx_.keyStoreLoaded) hook(image);
    editProgramPassword_->clear();
  } catch (...) {
    store::WipeText(password);
    editProgramPassword_->clear();
    throw;
  }
  store::WipeText(password);
}

void TFormGiveProgramPassword::BitBtnCancelClick() {
  editProgramPassword_->clear();
  reject();
}

}  // namespace lockleaf::ui
