// See FormGiveProgramPassword.h.
#include "ui/security/FormGiveProgramPassword.h"

#include <QPushButton>

#include <utility>

#include "LockleafConfig.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/Guard.h"
#include "ui/seam/Prompt.h"
#include "ui/security/PasswordDialogLayout.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

TFormGiveProgramPassword::TFormGiveProgramPassword(Prompt& prompt, const LockEpoch& epoch, QWidget* parent)
    : QDialog(parent), prompt_(prompt), epoch_(epoch) {
  setObjectName(QStringLiteral("FormGiveProgramPassword"));
  setWindowTitle(QStringLiteral("Give program password"));
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  resize(600, 80);
  setMinimumSize(350, 80);

  const QString defaultPassword = QString::fromUtf8(config::DefaultProgramPassword.data(),
                                                    static_cast<qsizetype>(config::DefaultProgramPassword.size()));
  const auto controls = BuildPasswordDialog(*this, QStringLiteral("Program password (default : ") + defaultPassword + QStringLiteral(")"),
                                            QStringLiteral("LabelProgramPassword"), QStringLiteral("EditProgramPassword"));
  editProgramPassword_ = controls.edit;
  connect(controls.go, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnGOClick(); }));
  connect(controls.cancel, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnCancelClick(); }));
  // Escape, the title bar and the shell's closing of windows at a lock all end here.
  connect(this, &QDialog::rejected, this, [this] { editProgramPassword_->Clear(); });
  connect(&epoch_, &LockEpoch::locked, this, [this] { AbandonForLock(); });
}

std::optional<crypto::SecureString> TFormGiveProgramPassword::Run() {
  taken_.reset();
  const LockCheck check(epoch_);
  prompt_.ShowModal(*this);
  editProgramPassword_->Clear();
  if (check.Interrupted()) taken_.reset();
  return std::exchange(taken_, std::nullopt);
}

void TFormGiveProgramPassword::BitBtnGOClick() {
  taken_ = editProgramPassword_->Take();
  accept();
}

void TFormGiveProgramPassword::BitBtnCancelClick() {
  taken_.reset();
  editProgramPassword_->Clear();
  reject();
}

void TFormGiveProgramPassword::AbandonForLock() {
  taken_.reset();
  editProgramPassword_->Clear();
  if (isVisible()) reject();
}

}  // namespace lockleaf::ui
