// See GivePasswordWindow.h.
#include "ui/security/GivePasswordWindow.h"

#include <QPushButton>

#include <utility>

#include "ui/model/LockEpoch.h"
#include "ui/seam/Guard.h"
#include "ui/seam/Prompt.h"
#include "ui/security/PasswordDialogLayout.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

// Runs a dialog with one secret field and passes the password on through taken_. GO moves the
// field's content there and accepts, Cancel and a lock empty both, and Run moves the result out so
// that the window keeps nothing.
TGivePasswordWindow::TGivePasswordWindow(const Names& names, Prompt& prompt, const LockEpoch& epoch,
                                         QWidget* parent)
    : QDialog(parent), prompt_(prompt), epoch_(epoch) {
  setObjectName(names.window);
  setWindowTitle(names.caption);
  const auto controls = BuildPasswordDialog(*this, names.label, names.labelName, names.fieldName);
  KeepAtLeastWide(*this, 350);
  field_ = controls.edit;
  connect(controls.go, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnGOClick(); }));
  connect(controls.cancel, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnCancelClick(); }));
  // Escape, the title bar and the shell's closing of windows at a lock all end here.
  connect(this, &QDialog::rejected, this, [this] { field_->Clear(); });
  connect(&epoch_, &LockEpoch::locked, this, [this] { AbandonForLock(); });
}

std::optional<crypto::SecureString> TGivePasswordWindow::Run() {
  taken_.reset();
  const LockCheck check(epoch_);
  prompt_.ShowModal(*this);
  // Accepting does not emit rejected, so the field is cleared here for that path too.
  field_->Clear();
  // A lock wins over GO: a password already taken is dropped.
  if (check.Interrupted()) taken_.reset();
  return std::exchange(taken_, std::nullopt);
}

void TGivePasswordWindow::BitBtnGOClick() {
  // An empty field still gives a present, empty string, which the caller can tell from a cancel.
  taken_ = field_->Take();
  accept();
}

void TGivePasswordWindow::BitBtnCancelClick() {
  taken_.reset();
  field_->Clear();
  reject();
}

void TGivePasswordWindow::AbandonForLock() {
  taken_.reset();
  field_->Clear();
  // The lock signal also reaches a hidden window, which has nothing to reject.
  if (isVisible()) reject();
}

}  // namespace lockleaf::ui
