// The set-message-password window: checks the two password fields and hands the choice
// to the caller, which writes the file.
#include "ui/security/FormSetMessagePassword.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "store/MessageFile.h"
#include "store/ProgramState.h"
#include "ui/security/ClipboardGuard.h"
#include "ui/seam/Guard.h"
#include "ui/security/PasswordDialogLayout.h"
#include "ui/security/PasswordStrength.h"
#include "ui/seam/Prompt.h"
#include "ui/security/Secrets.h"

namespace lockleaf::ui {

TFormSetMessagePassword::TFormSetMessagePassword(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  ctx_.FormSetMessagePassword = this;
  setObjectName(QStringLiteral("FormSetMessagePassword"));
  setWindowTitle(QStringLiteral("Set message password"));
  setWindowFlag(Qt::Tool);
  resize(600, 210);

  checkBoxSetPassword_ = new QCheckBox(QStringLiteral("Set password (recommended)"), this);
  checkBoxSetPassword_->setObjectName(QStringLiteral("CheckBoxSetPassword"));
  checkBoxSetPassword_->setChecked(true);
  radioRaw_ = new QRadioButton(QStringLiteral("Unformatted RAW input"), this);
  radioRaw_->setObjectName(QStringLiteral("RadioButtonUnformattedRAWInput"));
  radioRaw_->setChecked(true);
  radioRaw_->setEnabled(false);
  radioXml_ = new QRadioButton(QStringLiteral("Pre formated XML input"), this);
  radioXml_->setObjectName(QStringLiteral("RadioButtonPreFormatttedXMLInput"));
  radioXml_->setEnabled(false);

  auto* labelPassword = new QLabel(QStringLiteral("Message password :"), this);
  labelPassword->setObjectName(QStringLiteral("LabelMessagePassword"));
  editPassword_ = new QLineEdit(this);
  editPassword_->setObjectName(QStringLiteral("EditMessagePassword"));
  editPassword_->setEchoMode(QLineEdit::Password);
  auto* labelConfirm = new QLabel(QStringLiteral("Confirm message password :"), this);
  labelConfirm->setObjectName(QStringLiteral("LabelConfirmMessagePassword"));
  editConfirm_ = new QLineEdit(this);
  editConfirm_->setObjectName(QStringLiteral("EditConfirmMessagePassword"));
  editConfirm_->setEchoMode(QLineEdit::Password);

  groupGenerate_ = new QGroupBox(QStringLiteral("Generate random password"), this);
  groupGenerate_->setObjectName(QStringLiteral("GroupBoxGenerateRandomPassword"));
  auto* generateLayout = new QHBoxLayout(groupGenerate_);
  auto* labelLength = new QLabel(QStringLiteral("Length"), groupGenerate_);
  labelLength->setObjectName(QStringLiteral("LabelLength"));
  spinLength_ = new QSpinBox(groupGenerate_);
  spinLength_->setObjectName(QStringLiteral("SpinEditPasswordLength"));
  spinLength_->setRange(4, 999);
  spinLength_->setValue(64);
  auto* generate = new QPushButton(QStringLiteral("Generate random password"), groupGenerate_);
  generate->setObjectName(QStringLiteral("BitBtnGenerateRandomPassword"));
  generateLayout->addWidget(labelLength);
  generateLayout->addWidget(spinLength_);
  generateLayout->addWidget(generate);
  generateLayout->addStretch();

  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("BitBtnCancel"));
  bitBtnSet_ = new QPushButton(QStringLiteral("Set"), this);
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
  passwordColumn->addWidget(new TPasswordStrengthMeter(*editPassword_, this));
  grid->addLayout(passwordColumn, 1, 1);
  grid->addWidget(labelConfirm, 2, 0);
  grid->addWidget(editConfirm_, 2, 1);
  grid->addWidget(groupGenerate_, 3, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(bitBtnSet_);
  grid->addLayout(buttons, 4, 0, 1, 2);

  Prompt& p = ctx_.Ask();
  connect(bitBtnSet_, &QPushButton::clicked, this, Guarded(p, [this] { BitBtnSetClick(); }));
  connect(cancel, &QPushButton::clicked, this, Guarded(p, [this] { BitBtnCancelClick(); }));
  connect(generate, &QPushButton::clicked, this, Guarded(p, [this] { BitBtnGenerateRandomPasswordClick(); }));
  connect(checkBoxSetPassword_, &QCheckBox::toggled, this, [this] { CheckBoxSetPasswordChange(); });
  connect(this, &QDialog::finished, this, [this] { FormClose(); });
  ctx_.clearPasswordFields.push_back([this] { ClearPasswordFields(); });
  FocusFirstEmptyFieldOnShow(*this, {editPassword_, editConfirm_});
}

void TFormSetMessagePassword::setVisible(bool visible) {
  if (visible) checkBoxSetPassword_->setChecked(true);
  QDialog::setVisible(visible);
}

void TFormSetMessagePassword::ClearPasswordFields() {
  editPassword_->clear();
  editConfirm_->clear();
}

void TFormSetMessagePassword::FormClose() { ClearPasswordFields(); }

void TFormSetMessagePassword::CheckBoxSetPasswordChange() {
  ClearPasswordFields();
  const bool checked = checkBoxSetPassword_->isChecked();
  editPassword_->setEnabled(checked);
  editConfirm_->setEnabled(checked);
  groupGenerate_->setEnabled(checked);
  bitBtnSet_->setText(checked ? QStringLiteral("Set") : QStringLiteral("GO"));
  radioRaw_->setEnabled(!checked);
  radioXml_->setEnabled(!checked);
}

void TFormSetMessagePassword::BitBtnGenerateRandomPasswordClick() {
  std::string password = store::GenerateRandomPassword(spinLength_->value(), *ctx_.random);
  const QString text = QString::fromStdString(password);
  store::WipeText(password);
  editPassword_->setText(text);
  if (ctx_.clipboardGuard != nullptr) {
    ctx_.clipboardGuard->Place(text);
  } else {
    ctx_.Ask().SetSecretClipboardText(text);
  }
  ctx_.Ask().Information(QStringLiteral("Random password generated and copied to clipboard for %1 seconds.")
                             .arg(ClipboardGuard::kKeep.count()));
}

std::optional<SaveRequest> TFormSetMessagePassword::TakeChoice() {
  std::optional<SaveRequest> out = std::move(choice_);
  choice_.reset();
  return out;
}

void TFormSetMessagePassword::BitBtnSetClick() {
  choice_.reset();
  SaveRequest request;
  if (checkBoxSetPassword_->isChecked()) {
    if (editPassword_->text().isEmpty() || editConfirm_->text().isEmpty()) {
      ClearPasswordFields();
      ctx_.Ask().Information(QStringLiteral("File NOT saved. Empty passwords are not accepted"));
      return;
    }
    if (editPassword_->text() != editConfirm_->text()) {
      ClearPasswordFields();
      ctx_.Ask().Information(QStringLiteral("File NOT saved. Passwords not identical"));
      return;
    }
    // Taken once, here: the strength question and the write use this copy, never the
    // fields again (a lock while the question is open empties them).
    QByteArray utf8 = editPassword_->text().toUtf8();
    request.password.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    utf8.fill('\0');
    QString typed = QString::fromUtf8(request.password.data(), static_cast<qsizetype>(request.password.size()));
    const bool accepted = AcceptPasswordStrength(ctx_.Ask(), typed);
    typed.fill(QChar(u'\0'));
    if (!accepted) return;
    request.format = SaveFormat::kEncrypted;
  } else if (radioRaw_->isChecked()) {
    request.format = SaveFormat::kRaw;
  } else if (radioXml_->isChecked()) {
    request.format = SaveFormat::kPreformattedXml;
  } else {
    return;
  }
  ClearPasswordFields();
  choice_ = std::move(request);
  accept();
}

void TFormSetMessagePassword::BitBtnCancelClick() {
  ctx_.Ask().Information(QStringLiteral("File NOT saved."));
  reject();
}

}  // namespace lockleaf::ui
