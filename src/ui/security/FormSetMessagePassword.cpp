// The set-message-password window: checks the two password fields and writes the
// message file named by the main window's save dialog.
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
#include "ui/shell/FormMain.h"
#include "ui/security/ClipboardGuard.h"
#include "ui/seam/Guard.h"
#include "ui/security/PasswordDialogLayout.h"
#include "ui/security/PasswordStrength.h"
#include "ui/seam/Prompt.h"
#include "ui/security/Secrets.h"

namespace lockleaf::ui {

namespace {

std::vector<std::filesystem::path> ToPaths(const QStringList& list) {
  std::vector<std::filesystem::path> out;
  out.reserve(static_cast<std::size_t>(list.size()));
  for (const QString& s : list) out.emplace_back(s.toStdString());
  return out;
}

}  // namespace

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

void TFormSetMessagePassword::SaveEncrypted(int type) {
  TFormMain& main = *ctx_.FormMain;
  const QString fileName = main.SaveDialogFileName;
  const std::vector<std::filesystem::path> attachments = ToPaths(main.Attachments());
  const store::WorkFolder work;
  const auto archive = store::ZipAttachments(attachments, work);
  std::string password = type == store::kTypePassword ? editPassword_->text().toStdString() : std::string();
  store::MessageSecrets secrets;
  secrets.messagePassword = password;
  std::vector<std::string> notices;
  try {
    notices = store::SaveMessageFile(std::filesystem::path(fileName.toStdString()), type, main.DocumentText(),
                                     archive ? &*archive : nullptr, secrets, *ctx_.random);
  } catch (...) {
    store::WipeText(password);
    throw;
  }
  store::WipeText(password);
  for (const std::string& notice : notices) ctx_.Ask().Information(QString::fromStdString(notice));
  ForgetSecrets(ctx_);
  main.DocumentSaved();
  ctx_.Ask().Information(QStringLiteral("File : ") + fileName + QStringLiteral(" saved."));
  accept();
}

void TFormSetMessagePassword::BitBtnSetClick() {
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
    if (!AcceptPasswordStrength(ctx_.Ask(), editPassword_->text())) return;
    SaveEncrypted(store::kTypePassword);
  } else if (radioRaw_->isChecked()) {
    SaveEncrypted(store::kTypePlain);
  } else if (radioXml_->isChecked()) {
    TFormMain& main = *ctx_.FormMain;
    if (!main.Attachments().isEmpty()) {
      ctx_.Ask().Information(
          QStringLiteral("The attachments will NOT be embedded / saved using the Preformatted XML mode"));
    }
    store::SavePreformattedMessageFile(std::filesystem::path(main.SaveDialogFileName.toStdString()),
                                       main.DocumentText());
    ctx_.Ask().Information(QStringLiteral("File : ") + main.SaveDialogFileName + QStringLiteral(" saved."));
    accept();
  }
}

void TFormSetMessagePassword::BitBtnCancelClick() {
  ctx_.Ask().Information(QStringLiteral("File NOT saved."));
  reject();
}

}  // namespace lockleaf::ui
