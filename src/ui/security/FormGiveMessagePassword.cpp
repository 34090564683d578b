// See FormGiveMessagePassword.h.
#include "ui/security/FormGiveMessagePassword.h"

#include <QPushButton>

#include <utility>

#include "ui/model/LockEpoch.h"
#include "ui/seam/Guard.h"
#include "ui/seam/Prompt.h"
#include "ui/security/PasswordDialogLayout.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

TFormGiveMessagePassword::TFormGiveMessagePassword(Prompt& prompt, const LockEpoch& epoch, QWidget* parent)
    : QDialog(parent), prompt_(prompt), epoch_(epoch) {
  setObjectName(QStringLiteral("FormGiveMessagePassword"));
  setWindowTitle(QStringLiteral("Give message password"));
  setWindowFlag(Qt::Tool);
  resize(600, 82);
  setMinimumSize(350, 80);

  const auto controls = BuildPasswordDialog(*this, QStringLiteral("Message password :"),
                                            QStringLiteral("LabelMessagePassword"), QStringLiteral("EditMessagePassword"));
  editMessagePassword_ = controls.edit;
  connect(controls.go, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnGOClick(); }));
  connect(controls.cancel, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnCancelClick(); }));
  // Escape, the title bar and the shell's closing of windows at a lock all end here.
  connect(this, &QDialog::rejected, this, [this] { editMessagePassword_->Clear(); });
  connect(&epoch_, &LockEpoch::locked, this, [this] { AbandonForLock(); });
}

std::optional<crypto::SecureString> TFormGiveMessagePassword::Run() {
  taken_.reset();
  const LockCheck check(epoch_);
  prompt_.ShowModal(*this);
  editMessagePassword_->Clear();
  if (check.Interrupted()) taken_.reset();
  return std::exchange(taken_, std::nullopt);
}

void TFormGiveMessagePassword::BitBtnGOClick() {
  taken_ = editMessagePassword_->Take();
  accept();
}

void TFormGiveMessagePassword::BitBtnCancelClick() {
  taken_.reset();
  editMessagePassword_->Clear();
  reject();
}

void TFormGiveMessagePassword::AbandonForLock() {
  taken_.reset();
  editMessagePassword_->Clear();
  if (isVisible()) reject();
}

}  // namespace lockleaf::ui
