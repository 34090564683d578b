// The program password panel and the key store as the windows show it.
#include "ui/keys/PasswordGate.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "LockleafConfig.h"
#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "ui/shell/AppContext.h"
#include "ui/shell/FormMain.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/security/Secrets.h"

namespace lockleaf::ui {

namespace {

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QLabel* WhiteLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setStyleSheet(QStringLiteral("color: white;"));
  return label;
}

}  // namespace

TPanelGate::TPanelGate(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("PanelGate"));
  setAutoFillBackground(true);
  QPalette blue = palette();
  blue.setColor(QPalette::Window, QColor(0, 0, 255));
  setPalette(blue);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  LabelPassword = WhiteLabel(QStringLiteral("Program password :"), this, "LabelPassword");
  EditPassword = new QLineEdit(this);
  EditPassword->setObjectName(QStringLiteral("EditPassword"));
  EditPassword->setEchoMode(QLineEdit::Password);
  LabelDefPassword1 = WhiteLabel(QStringLiteral("Default password : "), this, "LabelDefPassword1");
  LabelDefaultCaption1 =
      WhiteLabel(FromUtf8(config::DefaultProgramPassword), this, "LabelDefaultCaption1");
  QFont bold = LabelDefaultCaption1->font();
  bold.setBold(true);
  LabelDefaultCaption1->setFont(bold);
  BitBtnActivate = new QPushButton(QStringLiteral("Activate"), this);
  BitBtnActivate->setObjectName(QStringLiteral("BitBtnActivate"));
  BitBtnActivate->setAutoDefault(false);

  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  column->addWidget(LabelPassword, 0, Qt::AlignHCenter);
  EditPassword->setFixedWidth(220);
  column->addWidget(EditPassword, 0, Qt::AlignHCenter);
  auto* defaults = new QHBoxLayout;
  defaults->addStretch(1);
  defaults->addWidget(LabelDefPassword1);
  defaults->addWidget(LabelDefaultCaption1);
  defaults->addStretch(1);
  column->addLayout(defaults);
  column->addWidget(BitBtnActivate, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

void TPanelGate::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  EditPassword->setFocus(Qt::OtherFocusReason);
}

void ShowPasswordGate(AppContext& ctx, bool show) {
  if (ctx.FormReceiverSettings != nullptr) ctx.FormReceiverSettings->SetGateShown(show);
  if (ctx.FormSend != nullptr) ctx.FormSend->SetGateShown(show);
}

void LockPasswordGates(AppContext& ctx) {
  ShowPasswordGate(ctx, true);
  if (ctx.FormReceiverSettings != nullptr) ctx.FormReceiverSettings->PanelGate->EditPassword->clear();
  if (ctx.FormSend != nullptr) ctx.FormSend->PanelGate->EditPassword->clear();
}

bool ActivateGate(AppContext& ctx, TPanelGate& gate) {
  const QByteArray typed = gate.EditPassword->text().toUtf8();
  if (!store::CheckProgramPassword(ctx.ProgramPath(), std::string_view(typed.data(), typed.size()))) {
    return false;
  }
  ShowPasswordGate(ctx, false);
  store::WipeText(ctx.state->CurrentProgramPassword);
  ctx.state->CurrentProgramPassword.assign(typed.data(), typed.size());
  gate.EditPassword->clear();
  LoadKeyStoreIntoWindows(ctx);
  return true;
}

void LoadKeyStoreIntoWindows(AppContext& ctx) {
  store::ProgramState& state = *ctx.state;
  store::KeyStoreImage image = store::LoadKeyStore(ctx.ProgramPath(), state.CurrentProgramPassword);
  // A key size that is no number keeps the one in memory.
  if (image.keySize) state.KeySize = *image.keySize;
  store::WipeText(state.MyPublicKey);
  store::WipeText(state.MyPrivateKey);
  store::WipeText(state.MyModulus);
  state.MyPublicKey = image.myPublicKey;
  state.MyPrivateKey = image.myPrivateKey;
  state.MyModulus = image.myModulus;
  for (const auto& shown : ctx.keyStoreLoaded) shown(image);
  if (ctx.FormMain != nullptr) ctx.FormMain->SetUserCaption(QString::fromStdString(image.username));
}

void SaveKeyStoreFromWindows(AppContext& ctx) {
  const store::ProgramState& state = *ctx.state;
  store::KeyStoreImage image;
  const QString userName =
      ctx.FormReceiverSettings != nullptr ? ctx.FormReceiverSettings->UserName() : QString();
  image.username = userName.toStdString();
  image.keySize = state.KeySize;
  image.myPublicKey = state.MyPublicKey;
  image.myPrivateKey = state.MyPrivateKey;
  image.myModulus = state.MyModulus;
  if (ctx.FormSend != nullptr) image.friends = ctx.FormSend->Friends();
  store::SaveKeyStore(ctx.ProgramPath(), state.CurrentProgramPassword, image);
  if (ctx.FormMain != nullptr) ctx.FormMain->SetUserCaption(userName);
}

}  // namespace lockleaf::ui

namespace lockleaf::ui {

void LockNow(AppContext& ctx) {
  std::exception_ptr saveFailure;
  if (ctx.FormSend != nullptr && ctx.FormSend->isVisible() && !ctx.FormSend->GateShown()) {
    try {
      SaveKeyStoreFromWindows(ctx);
    } catch (...) {
      saveFailure = std::current_exception();
    }
  }
  ForgetSecrets(ctx);
  store::KeyStoreImage nothing;
  nothing.keySize.reset();
  for (const auto& shown : ctx.keyStoreLoaded) shown(nothing);
  ShowPasswordGate(ctx, true);
  if (saveFailure) std::rethrow_exception(saveFailure);
}

}  // namespace lockleaf::ui
