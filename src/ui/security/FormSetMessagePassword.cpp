// See FormSetMessagePassword.h.
#include "ui/security/FormSetMessagePassword.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <utility>

#include "store/MessageFile.h"
#include "store/ProgramState.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/Guard.h"
#include "ui/seam/Prompt.h"
#include "ui/security/ClipboardGuard.h"
#include "ui/security/PasswordDialogLayout.h"
#include "ui/security/PasswordStrength.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

// Asks how a message is to be protected and turns the answer into a MessagePasswordChoice. Run
// resets choice_ and shows the window; Set takes the passwords out of the fields, checks them and
// passes the result to Finish, which stores it in choice_ for Run to move out. The generated_ flag
// ties the generate, edit and refuse steps together: it decides whether a refused password goes
// back into the fields. A lock can arrive while a question is open, so the Set path consults its
// LockCheck after each one before going on.
TFormSetMessagePassword::TFormSetMessagePassword(Prompt& prompt, const LockEpoch& epoch, pubkey::RandomSource& random,
                                                 ClipboardGuard& clipboard, QWidget* parent)
    : QDialog(parent), prompt_(prompt), epoch_(epoch), random_(random), clipboard_(clipboard) {
  setObjectName(QStringLiteral("FormSetMessagePassword"));
  setWindowTitle(QStringLiteral("Set message password"));
  setWindowFlag(Qt::Tool);
  resize(600, 210);

  checkBoxSetPassword_ = new QCheckBox(QStringLiteral("Set &password (recommended)"), this);
  checkBoxSetPassword_->setObjectName(QStringLiteral("CheckBoxSetPassword"));
  // Ticked before the toggled signal is connected, so CheckBoxSetPasswordChange does not run for
  // it; the enabled states given to the radio buttons below must match the ticked state by hand.
  checkBoxSetPassword_->setChecked(true);
  radioRaw_ = new QRadioButton(QStringLiteral("&Unformatted RAW input"), this);
  radioRaw_->setObjectName(QStringLiteral("RadioButtonUnformattedRAWInput"));
  radioRaw_->setChecked(true);
  radioRaw_->setEnabled(false);
  radioXml_ = new QRadioButton(QStringLiteral("Pre formated &XML input"), this);
  radioXml_->setObjectName(QStringLiteral("RadioButtonPreFormatttedXMLInput"));
  radioXml_->setEnabled(false);

  auto* labelPassword = new QLabel(QStringLiteral("&Message password :"), this);
  labelPassword->setObjectName(QStringLiteral("LabelMessagePassword"));
  editPassword_ = new SecretField(this);
  // Named before the meter is made, because the meter derives its own object name from this one:
  // EditMessagePasswordStrength.
  editPassword_->setObjectName(QStringLiteral("EditMessagePassword"));
  labelPassword->setBuddy(editPassword_);
  // Made here, so that a screen reader's reading order has the strength under its field.
  auto* meter = new TPasswordStrengthMeter(*editPassword_, this);
  meter->Bar()->setAccessibleName(QStringLiteral("Message password strength"));
  auto* labelConfirm = new QLabel(QStringLiteral("C&onfirm message password :"), this);
  labelConfirm->setObjectName(QStringLiteral("LabelConfirmMessagePassword"));
  editConfirm_ = new SecretField(this);
  editConfirm_->setObjectName(QStringLiteral("EditConfirmMessagePassword"));
  labelConfirm->setBuddy(editConfirm_);
  checkBoxShow_ = new QCheckBox(QStringLiteral("S&how password"), this);
  checkBoxShow_->setObjectName(QStringLiteral("CheckBoxShowPassword"));

  groupGenerate_ = new QGroupBox(QStringLiteral("Generate random password"), this);
  groupGenerate_->setObjectName(QStringLiteral("GroupBoxGenerateRandomPassword"));
  auto* generateLayout = new QHBoxLayout(groupGenerate_);
  auto* labelLength = new QLabel(QStringLiteral("&Length"), groupGenerate_);
  labelLength->setObjectName(QStringLiteral("LabelLength"));
  spinLength_ = new QSpinBox(groupGenerate_);
  spinLength_->setObjectName(QStringLiteral("SpinEditPasswordLength"));
  // The spin box holds its value within 4 to 999, so the generator gets no other length from this
  // window.
  spinLength_->setRange(4, 999);
  spinLength_->setValue(64);
  labelLength->setBuddy(spinLength_);
  auto* generate = new QPushButton(QStringLiteral("Generate &random password"), groupGenerate_);
  generate->setObjectName(QStringLiteral("BitBtnGenerateRandomPassword"));
  generateLayout->addWidget(labelLength);
  generateLayout->addWidget(spinLength_);
  generateLayout->addWidget(generate);
  generateLayout->addStretch();

  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("BitBtnCancel"));
  bitBtnSet_ = new QPushButton(QStringLiteral("&Set"), this);
  bitBtnSet_->setObjectName(QStringLiteral("BitBtnSet"));
  bitBtnSet_->setDefault(true);

  auto* grid = new QGridLayout(this);
  auto* firstRow = new QHBoxLayout;
  firstRow->addWidget(checkBoxSetPassword_);
  firstRow->addWidget(radioRaw_);
  firstRow->addWidget(radioXml_);
  firstRow->addStretch();
  grid->addLayout(firstRow, 0, 0, 1, 2);
  grid->addWidget(labelPassword, 1, 0);
  auto* passwordColumn = new QVBoxLayout;
  passwordColumn->addWidget(editPassword_);
  passwordColumn->addWidget(meter);
  grid->addLayout(passwordColumn, 1, 1);
  grid->addWidget(labelConfirm, 2, 0);
  grid->addWidget(editConfirm_, 2, 1);
  grid->addWidget(checkBoxShow_, 3, 1);
  grid->addWidget(groupGenerate_, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(bitBtnSet_);
  grid->addLayout(buttons, 5, 0, 1, 2);

  connect(bitBtnSet_, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnSetClick(); }));
  connect(cancel, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnCancelClick(); }));
  connect(generate, &QPushButton::clicked, this, Guarded(prompt_, [this] { BitBtnGenerateRandomPasswordClick(); }));
  connect(checkBoxSetPassword_, &QCheckBox::toggled, this, [this] { CheckBoxSetPasswordChange(); });
  connect(checkBoxShow_, &QCheckBox::toggled, this, [this](bool on) {
    editPassword_->SetRevealed(on);
    editConfirm_->SetRevealed(on);
  });
  // SetSecret raises this signal just as typing does, so code that fills the field must set
  // generated_ afterwards. The confirm field is not watched: a generated password whose
  // confirmation was altered still counts as generated.
  connect(editPassword_, &SecretField::edited, this, [this] { generated_ = false; });
  // Emitted for accept and reject alike, so the fields are emptied however the window ends. A
  // choice stored by Finish is not touched by this.
  connect(this, &QDialog::finished, this, [this] { FormClose(); });
  connect(&epoch_, &LockEpoch::locked, this, [this] { AbandonForLock(); });
  FocusFirstEmptyFieldOnShow(*this, {editPassword_, editConfirm_});
}

MessagePasswordChoice TFormSetMessagePassword::Run() {
  choice_ = MessagePasswordChoice();
  // Created before the window is shown, so that the check covers the whole time it is open.
  const LockCheck check(epoch_);
  prompt_.ShowModal(*this);
  if (check.Interrupted()) {
    // Overrides even a finished choice: a password accepted before the lock was noticed is dropped
    // and not handed to the caller.
    choice_ = MessagePasswordChoice();
    choice_.byLock = true;
  }
  // The exchange leaves an empty choice behind, so the window keeps no password between runs.
  return std::exchange(choice_, MessagePasswordChoice());
}

void TFormSetMessagePassword::setVisible(bool visible) {
  // Done before the base call, so that the password fields are already enabled when the Show event
  // picks the focus. If the box was unticked, the toggled signal resets the other controls; if it
  // was ticked, nothing is emitted.
  if (visible) checkBoxSetPassword_->setChecked(true);
  QDialog::setVisible(visible);
}

void TFormSetMessagePassword::ClearPasswordFields() {
  editPassword_->Clear();
  editConfirm_->Clear();
  generated_ = false;
  // Unticking also hides the text again in both fields, through the toggled handler.
  checkBoxShow_->setChecked(false);
}

void TFormSetMessagePassword::FormClose() { ClearPasswordFields(); }

void TFormSetMessagePassword::AbandonForLock() {
  ClearPasswordFields();
  choice_ = MessagePasswordChoice();
  choice_.byLock = true;
  // The connection lasts as long as the window, so a lock can also arrive while it is hidden and
  // there is nothing to reject. The byLock mark left then does no harm, since Run starts with a
  // fresh choice.
  if (isVisible()) reject();
}

void TFormSetMessagePassword::CheckBoxSetPasswordChange() {
  // Switching in either direction discards what was typed, so no password lingers in a disabled
  // field.
  ClearPasswordFields();
  const bool checked = checkBoxSetPassword_->isChecked();
  editPassword_->setEnabled(checked);
  editConfirm_->setEnabled(checked);
  checkBoxShow_->setEnabled(checked);
  groupGenerate_->setEnabled(checked);
  bitBtnSet_->setText(checked ? QStringLiteral("&Set") : QStringLiteral("&GO"));
  // The two format choices apply only without a password, so they are enabled exactly when the
  // password controls are not.
  radioRaw_->setEnabled(!checked);
  radioXml_->setEnabled(!checked);
}

// Both fields get the password, so nothing needs pasting; the clipboard holds it for a
// while (marked secret) for the user to pass it on.
void TFormSetMessagePassword::BitBtnGenerateRandomPasswordClick() {
  std::string password = store::GenerateRandomPassword(spinLength_->value(), random_);
  editPassword_->SetSecret(password);
  editConfirm_->SetSecret(password);
  // Must follow the SetSecret calls, as filling the first field clears the flag.
  generated_ = true;
  QString text = QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size()));
  store::WipeText(password);
  clipboard_.Place(text);
  crypto::SecureWipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
  prompt_.Information(QStringLiteral("Random password generated and copied to clipboard for %1 seconds.")
                          .arg(ClipboardGuard::kKeep.count()));
}

void TFormSetMessagePassword::Finish(MessagePasswordChoice choice) {
  // Stored before accept, because Run reads choice_ as soon as the modal call returns.
  choice_ = std::move(choice);
  accept();
}

// Relies on generated_ having been restored after the fields were taken. Both strings are emptied
// on either path, so after a refusal the password is at most in the fields.
void TFormSetMessagePassword::Refuse(crypto::SecureString& password, crypto::SecureString& confirm) {
  if (generated_) {
    editPassword_->SetSecret(password.View());
    editConfirm_->SetSecret(confirm.View());
    generated_ = true;  // SetSecret's edit cleared it
  }
  password.clear();
  confirm.clear();
}

void TFormSetMessagePassword::SetClickWithPassword() {
  const LockCheck check(epoch_);
  // Remembered across the two Take calls, so that Refuse sees the state from before the fields
  // were emptied, whatever signals the emptying raises.
  const bool wasGenerated = generated_;
  crypto::SecureString password = editPassword_->Take();
  crypto::SecureString confirm = editConfirm_->Take();
  generated_ = wasGenerated;
  QString refusal;
  // Tested before the comparison, because two empty fields are identical and would otherwise pass
  // it.
  if (password.empty() || confirm.empty()) {
    refusal = QStringLiteral("File NOT saved. Empty passwords are not accepted");
  } else if (password != confirm) {
    refusal = QStringLiteral("File NOT saved. Passwords not identical");
  }
  if (!refusal.isEmpty()) {
    prompt_.Information(refusal);
    if (check.Interrupted()) return;  // the lock emptied the fields; the copies go with this scope
    Refuse(password, confirm);
    return;
  }
  const bool accepted = AcceptPasswordStrength(prompt_, password.View());
  // Comes before the answer is looked at: after a lock, Refuse must not put a generated password
  // back into fields that the lock has just emptied.
  if (check.Interrupted()) return;
  if (!accepted) {
    Refuse(password, confirm);
    return;
  }
  MessagePasswordChoice choice;
  choice.mode = MessagePasswordChoice::Mode::Password;
  choice.password = std::move(password);
  Finish(std::move(choice));
}

// The radio buttons count only while the box is unticked. Plain saving needs a Yes; the XML choice
// is taken without a question.
void TFormSetMessagePassword::BitBtnSetClick() {
  if (checkBoxSetPassword_->isChecked()) {
    SetClickWithPassword();
    return;
  }
  MessagePasswordChoice choice;
  if (radioRaw_->isChecked()) {
    const LockCheck check(epoch_);
    const bool plain = prompt_.Ask(QStringLiteral("Save without encryption"),
                                   QStringLiteral("The file will NOT be encrypted: anyone who gets it can read it. "
                                                  "Save it without a password?"));
    // After a No the window stays open for another choice; after a lock AbandonForLock has already
    // dealt with it.
    if (check.Interrupted() || !plain) return;
    choice.mode = MessagePasswordChoice::Mode::Plain;
  } else if (radioXml_->isChecked()) {
    choice.mode = MessagePasswordChoice::Mode::PreformattedXml;
  } else {
    return;
  }
  Finish(std::move(choice));
}

// Leaves choice_ alone: Run set it to Cancelled at the start, and that is what the caller gets.
void TFormSetMessagePassword::BitBtnCancelClick() {
  prompt_.Information(QStringLiteral("File NOT saved."));
  reject();
}

void TFormSetMessagePassword::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // Handled here and not passed on, because QDialog's own Escape handling would reject without
    // the notice.
    Guard(prompt_, [this] { BitBtnCancelClick(); });
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace lockleaf::ui
