// The receiver settings window.
#include "ui/keys/FormReceiverSettings.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontDatabase>
#include <QEventLoop>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <exception>
#include <memory>

#include "LockleafConfig.h"
#include "pubkey/Fingerprint.h"
#include "store/StoreError.h"
#include "store/KeyStore.h"
#include "store/KeySizes.h"
#include "store/ProgramPassword.h"
#include "store/PublicKeyFile.h"
#include "ui/shell/AppContext.h"
#include "ui/security/AutoLock.h"
#include "ui/shell/FormMain.h"
#include "ui/seam/Guard.h"
#include "ui/keys/PasswordGate.h"
#include "ui/security/PasswordStrength.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

namespace {

const char* const kRegenerateCaption = "You have already a pair of RSA keys";
const char* const kRegenerateText =
    "By changing your keys you have to \r\ngive your new public key\r\ninto all of your friends in "
    "order to contact you.\r\nTHE OLD PAIR OF KEYS WILL BE LOST FOREVER.\r\nDo you want to proceed?";

const char* const kWrongCurrentPassword = "The current program password is wrong";
const char* const kUserNameFirst =
    "Please enter your username / nickname first: a public key file without one cannot be imported by "
    "your friends.";
const char* const kKeysNotInStore =
    "The key store holds other keys than this window shows (they were changed elsewhere). Close this "
    "window and open it again.";

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QLabel* NamedLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QLineEdit* PasswordField(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

QPushButton* Button(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

QLabel* RedInfo(QWidget* parent, const char* name) {
  QLabel* label = NamedLabel(QString(), parent, name);
  label->setStyleSheet(QStringLiteral("color: red;"));
  label->setWordWrap(true);
  return label;
}

void DefaultKeyGenerator(int bits, pubkey::RsaPrivateKey& privateKey, pubkey::RsaPublicKey& publicKey) {
  pubkey::RsaGenerateKeyPair(bits, privateKey, publicKey);
}

}  // namespace

TFormReceiverSettings::TFormReceiverSettings(AppContext& ctx, QWidget* parent)
    : QDialog(parent), keyGenerator(DefaultKeyGenerator), ctx_(ctx) {
  setObjectName(QStringLiteral("FormReceiverSettings"));
  setWindowTitle(QStringLiteral("Receiver settings"));
  BuildControls();
  resize(520, 560);
  setMinimumSize(520, 560);
  ctx_.FormReceiverSettings = this;
  ctx_.clearPasswordFields.push_back([this] { PanelGate->EditPassword->clear(); });
  ctx_.clearPasswordFields.push_back([this] {
    // Half-typed program passwords of the change group go with the other secrets.
    EditCurrentPassword->clear();
    EditNewPassword->clear();
    EditConfirmNewPassword->clear();
  });
  ctx_.keyStoreLoaded.push_back([this](const store::KeyStoreImage& image) {
    SetUserName(QString::fromStdString(image.username));
    SelectKeySize(store::KeySizeToShow(image.keySize, store::HasKeyPair(image)));
    ShowOwnFingerprint();
  });
  ctx_.keyStoreLoaded.push_back([this](const store::KeyStoreImage&) { UpdateDefaultPasswordHint(); });
  FormCreate();
}

TFormReceiverSettings::~TFormReceiverSettings() {
  if (ctx_.FormReceiverSettings == this) ctx_.FormReceiverSettings = nullptr;
}

void TFormReceiverSettings::BuildControls() {
  PanelGate = new TPanelGate(this);

  GroupBoxSetChangePassword = new QGroupBox(QStringLiteral("Set / Change program password"), this);
  GroupBoxSetChangePassword->setObjectName(QStringLiteral("GroupBoxSetChangePassword"));
  LabelCurrentPassword = NamedLabel(QStringLiteral("Current password :"), GroupBoxSetChangePassword,
                                    "LabelCurrentPassword");
  EditCurrentPassword = PasswordField(GroupBoxSetChangePassword, "EditCurrentPassword");
  LabelDefPassword = NamedLabel(QStringLiteral("Default password : "), GroupBoxSetChangePassword,
                                "LabelDefPassword");
  LabelDefaultCaption = NamedLabel(FromUtf8(config::DefaultProgramPassword),
                                   GroupBoxSetChangePassword, "LabelDefaultCaption");
  QFont bold = LabelDefaultCaption->font();
  bold.setBold(true);
  LabelDefaultCaption->setFont(bold);
  LabelNewPassword =
      NamedLabel(QStringLiteral("New password :"), GroupBoxSetChangePassword, "LabelNewPassword");
  EditNewPassword = PasswordField(GroupBoxSetChangePassword, "EditNewPassword");
  LabelConfirmNewPassword = NamedLabel(QStringLiteral("Confirm new password :"),
                                       GroupBoxSetChangePassword, "LabelConfirmNewPassword");
  EditConfirmNewPassword = PasswordField(GroupBoxSetChangePassword, "EditConfirmNewPassword");
  BitBtnChangePassword =
      Button(QStringLiteral("Change"), GroupBoxSetChangePassword, "BitBtnChangePassword");
  LabelInfo = RedInfo(GroupBoxSetChangePassword, "LabelInfo");
  LabelDefaultPasswordHint = RedInfo(GroupBoxSetChangePassword, "LabelDefaultPasswordHint");
  LabelDefaultPasswordHint->setText(QStringLiteral("You still use the default password \"%1\": change it.")
                                        .arg(FromUtf8(config::DefaultProgramPassword)));
  LabelDefaultPasswordHint->setHidden(true);

  auto* passwordGrid = new QGridLayout(GroupBoxSetChangePassword);
  passwordGrid->addWidget(LabelCurrentPassword, 0, 0);
  passwordGrid->addWidget(EditCurrentPassword, 0, 1);
  auto* defaults = new QHBoxLayout;
  defaults->addWidget(LabelDefPassword);
  defaults->addWidget(LabelDefaultCaption);
  defaults->addStretch(1);
  passwordGrid->addLayout(defaults, 0, 2);
  passwordGrid->addWidget(LabelNewPassword, 1, 0);
  passwordGrid->addWidget(EditNewPassword, 1, 1);
  passwordGrid->addWidget(LabelConfirmNewPassword, 2, 0);
  passwordGrid->addWidget(EditConfirmNewPassword, 2, 1);
  passwordGrid->addWidget(BitBtnChangePassword, 2, 2, Qt::AlignLeft);
  passwordGrid->addWidget(LabelInfo, 3, 0, 1, 3);
  passwordGrid->addWidget(new TPasswordStrengthMeter(*EditNewPassword, GroupBoxSetChangePassword), 1, 2);
  passwordGrid->addWidget(LabelDefaultPasswordHint, 4, 0, 1, 3);

  GroupBoxPublicPrivateKeys = new QGroupBox(QStringLiteral("Public / Private key pair"), this);
  GroupBoxPublicPrivateKeys->setObjectName(QStringLiteral("GroupBoxPublicPrivateKeys"));
  LabelUsernameNickname = NamedLabel(QStringLiteral("Username / nickname :"),
                                     GroupBoxPublicPrivateKeys, "LabelUsernameNickname");
  EditUsernameNickname = new QLineEdit(GroupBoxPublicPrivateKeys);
  EditUsernameNickname->setObjectName(QStringLiteral("EditUsernameNickname"));
  LabelKeysize = NamedLabel(QStringLiteral("Keysize :"), GroupBoxPublicPrivateKeys, "LabelKeysize");
  ComboBoxKeysize = new QComboBox(GroupBoxPublicPrivateKeys);
  ComboBoxKeysize->setObjectName(QStringLiteral("ComboBoxKeysize"));
  ComboBoxKeysize->addItems({QStringLiteral("1024"), QStringLiteral("2048"), QStringLiteral("3072"),
                             QStringLiteral("4096")});
  SelectKeySize(store::kDefaultKeySize);
  BitBtnGenerate = Button(QStringLiteral("Generate"), GroupBoxPublicPrivateKeys, "BitBtnGenerate");
  BitBtnExportPublicKey = Button(QStringLiteral("Export my public key"), GroupBoxPublicPrivateKeys,
                                 "BitBtnExportPublicKey");
  LabelInfo2 = RedInfo(GroupBoxPublicPrivateKeys, "LabelInfo2");
  LabelFingerprintCaption =
      NamedLabel(QStringLiteral("Fingerprint :"), GroupBoxPublicPrivateKeys, "LabelFingerprintCaption");
  // Selectable, so that it can be copied and compared with what a friend reads out.
  LabelFingerprint = NamedLabel(QString(), GroupBoxPublicPrivateKeys, "LabelFingerprint");
  LabelFingerprint->setTextFormat(Qt::PlainText);
  LabelFingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  LabelFingerprint->setFont(mono);

  auto* keyGrid = new QGridLayout(GroupBoxPublicPrivateKeys);
  keyGrid->addWidget(LabelUsernameNickname, 0, 0);
  keyGrid->addWidget(EditUsernameNickname, 0, 1, 1, 2);
  keyGrid->addWidget(LabelKeysize, 1, 0);
  keyGrid->addWidget(ComboBoxKeysize, 1, 1);
  keyGrid->addWidget(BitBtnGenerate, 1, 2);
  keyGrid->addWidget(BitBtnExportPublicKey, 2, 2);
  keyGrid->addWidget(LabelFingerprintCaption, 3, 0);
  keyGrid->addWidget(LabelFingerprint, 3, 1, 1, 2);
  keyGrid->addWidget(LabelInfo2, 4, 0, 1, 3);

  BitBtnCancel = Button(QStringLiteral("Cancel"), this, "BitBtnCancel");
  BitBtnSave = Button(QStringLiteral("Save"), this, "BitBtnSave");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(BitBtnCancel);
  buttons->addStretch(1);
  buttons->addWidget(BitBtnSave);

  // The panel and the content take turns filling the whole client area.
  content_ = new QWidget(this);
  auto* contentColumn = new QVBoxLayout(content_);
  contentColumn->addWidget(GroupBoxSetChangePassword);
  contentColumn->addWidget(GroupBoxPublicPrivateKeys);
  contentColumn->addWidget(BuildSecurityGroup());
  contentColumn->addStretch(1);
  contentColumn->addLayout(buttons);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(PanelGate, 1);
  column->addWidget(content_, 1);

  Prompt& prompt = ctx_.Ask();
  connect(PanelGate->BitBtnActivate, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnActivateClick(); }));
  connect(PanelGate->EditPassword, &QLineEdit::returnPressed, this,
          Guarded(prompt, [this] { BitBtnActivateClick(); }));
  connect(BitBtnChangePassword, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnChangePasswordClick(); }));
  connect(BitBtnGenerate, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnGenerateClick(); }));
  connect(BitBtnExportPublicKey, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnExportPublicKeyClick(); }));
  connect(BitBtnSave, &QPushButton::clicked, this, Guarded(prompt, [this] { BitBtnSaveClick(); }));
  connect(BitBtnCancel, &QPushButton::clicked, this,
          Guarded(prompt, [this] { BitBtnCancelClick(); }));

  SetGateShown(true);
}

void TFormReceiverSettings::FormCreate() {
  LabelInfo->setText(QStringLiteral(
      "It is critical to change the default password with a new one.\r\nLockleaf DOESN'T store this "
      "password so any recovery is impossible."));
  LabelInfo2->setText(QStringLiteral(
      "In order to receive encrypted messages generate a RSA pair key.\r\nYou have to share your "
      "public key in order to receive encrypted messages from others."));
  if (ctx_.FormMain != nullptr) ctx_.FormMain->setWindowTitle(QString::fromLatin1(kProgramCaption));
  if (ctx_.state != nullptr) ShowOwnFingerprint();
}

void TFormReceiverSettings::SetGateShown(bool show) {
  GroupBoxSetChangePassword->setHidden(show);
  GroupBoxPublicPrivateKeys->setHidden(show);
  // The panel covers the whole window, the Save and Cancel buttons included.
  content_->setHidden(show);
  PanelGate->setHidden(!show);
}

bool TFormReceiverSettings::GateShown() const { return !PanelGate->isHidden(); }

QString TFormReceiverSettings::UserName() const { return EditUsernameNickname->text(); }

void TFormReceiverSettings::SetUserName(const QString& name) { EditUsernameNickname->setText(name); }

void TFormReceiverSettings::SelectKeySize(int bits) {
  const int index = ComboBoxKeysize->findText(QString::number(bits));
  if (index >= 0) ComboBoxKeysize->setCurrentIndex(index);
}

void TFormReceiverSettings::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) Guard(ctx_.Ask(), [this] { FormShow(); });
}

void TFormReceiverSettings::FormShow() { ShowPasswordGate(ctx_, true); }

void TFormReceiverSettings::BitBtnActivateClick() { ActivateGate(ctx_, *PanelGate); }

void TFormReceiverSettings::ShowOwnFingerprint() {
  const store::ProgramState& state = *ctx_.state;
  QString shown = QStringLiteral("(no key pair)");
  if (!state.MyModulus.empty() && !state.MyPublicKey.empty()) {
    try {
      shown = QString::fromStdString(pubkey::KeyFingerprint(state.MyModulus, state.MyPublicKey));
    } catch (const std::exception&) {
      shown = QStringLiteral("(the key texts are damaged)");
    }
  }
  LabelFingerprint->setText(shown);
}

void TFormReceiverSettings::BitBtnChangePasswordClick() {
  const std::string current = Utf8(EditCurrentPassword->text());
  if (!store::CheckProgramPassword(ctx_.ProgramPath(), current)) {
    // The window stays open with everything typed, so the user can correct it.
    ctx_.Ask().Warning(QString::fromLatin1(kWrongCurrentPassword));
    return;
  }
  if (EditNewPassword->text() != EditConfirmNewPassword->text()) {
    EditNewPassword->clear();
    EditConfirmNewPassword->clear();
    EditCurrentPassword->clear();
    ctx_.Ask().Information(QStringLiteral("New passwords are not identical"));
    return;
  }
  if (!AcceptPasswordStrength(ctx_.Ask(), EditNewPassword->text())) return;
  const std::string fresh = Utf8(EditNewPassword->text());
  store::ChangeProgramPassword(ctx_.ProgramPath(), current, fresh);
  store::WipeText(ctx_.state->CurrentProgramPassword);
  ctx_.state->CurrentProgramPassword = fresh;
  EditNewPassword->clear();
  EditConfirmNewPassword->clear();
  EditCurrentPassword->clear();
  UpdateDefaultPasswordHint();
  ctx_.Ask().Information(QStringLiteral("New password is set"));
}

QGroupBox* TFormReceiverSettings::BuildSecurityGroup() {
  GroupBoxSecurity = new QGroupBox(QStringLiteral("Security"), this);
  GroupBoxSecurity->setObjectName(QStringLiteral("GroupBoxSecurity"));
  auto* label = NamedLabel(QStringLiteral("Lock after minutes without input (0 = never) :"), GroupBoxSecurity,
                           "LabelAutoLockMinutes");
  SpinEditAutoLockMinutes = new QSpinBox(GroupBoxSecurity);
  SpinEditAutoLockMinutes->setObjectName(QStringLiteral("SpinEditAutoLockMinutes"));
  SpinEditAutoLockMinutes->setRange(0, 24 * 60);
  SpinEditAutoLockMinutes->setValue(ctx_.settings != nullptr ? ctx_.settings->autoLockMinutes
                                                             : store::kDefaultAutoLockMinutes);
  auto* row = new QHBoxLayout(GroupBoxSecurity);
  row->addWidget(label);
  row->addWidget(SpinEditAutoLockMinutes);
  row->addStretch(1);
  // Takes effect at once and reaches settings.ini with the other settings at exit.
  connect(SpinEditAutoLockMinutes, &QSpinBox::valueChanged, this, [this](int minutes) {
    if (ctx_.settings != nullptr) ctx_.settings->autoLockMinutes = minutes;
    if (ctx_.autoLock != nullptr) ctx_.autoLock->SetMinutes(minutes);
  });
  return GroupBoxSecurity;
}

void TFormReceiverSettings::UpdateDefaultPasswordHint() {
  LabelDefaultPasswordHint->setHidden(ctx_.state == nullptr ||
                                      ctx_.state->CurrentProgramPassword != config::DefaultProgramPassword);
}

void TFormReceiverSettings::GenerateOffThread(int bits, pubkey::RsaPrivateKey& privateKey,
                                              pubkey::RsaPublicKey& publicKey) {
  // The window keeps painting while the worker runs; every command of it is
  // disabled and closing is refused until the keys are there.
  const QList<QWidget*> locked = {GroupBoxSetChangePassword, LabelUsernameNickname,
                                  EditUsernameNickname,      LabelKeysize,
                                  ComboBoxKeysize,           BitBtnExportPublicKey,
                                  BitBtnCancel,              BitBtnSave};
  for (QWidget* w : locked) w->setEnabled(false);
  generating_ = true;
  struct Restore {
    const QList<QWidget*>& widgets;
    bool& flag;
    ~Restore() {
      for (QWidget* w : widgets) w->setEnabled(true);
      flag = false;
    }
  } restore{locked, generating_};

  std::exception_ptr failure;
  KeyGenerator generate = keyGenerator;
  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      generate(bits, privateKey, publicKey);
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  worker->start();
  if (onGenerationRunning) onGenerationRunning();
  loop.exec();
  worker->wait();
  if (failure) std::rethrow_exception(failure);
}

bool TFormReceiverSettings::HoldsKeyPair() const {
  const store::ProgramState& state = *ctx_.state;
  if (!state.MyModulus.empty() || !state.MyPrivateKey.empty()) return true;
  const std::optional<store::KeyStoreImage> stored =
      store::OpenKeyStore(ctx_.ProgramPath(), state.CurrentProgramPassword);
  return stored && (!stored->myModulus.empty() || !stored->myPrivateKey.empty());
}

void TFormReceiverSettings::BitBtnGenerateClick() {
  store::ProgramState& state = *ctx_.state;
  // The keys decide, not the flag in settings.ini, which another program may not have set.
  if (HoldsKeyPair() &&
      !ctx_.Ask().Ask(QString::fromLatin1(kRegenerateCaption),
                      QString::fromLatin1(kRegenerateText))) {
    return;
  }
  BitBtnGenerate->setText(QStringLiteral("Please wait..."));
  BitBtnGenerate->setEnabled(false);
  struct RestoreButton {
    QPushButton* button;
    ~RestoreButton() {
      button->setEnabled(true);
      button->setText(QStringLiteral("Generate"));
    }
  } restoreButton{BitBtnGenerate};

  const int bits = ComboBoxKeysize->currentText().toInt();
  pubkey::RsaPrivateKey privateKey;
  pubkey::RsaPublicKey publicKey;
  pubkey::RsaPrivateKeyInit(privateKey);
  pubkey::RsaPublicKeyInit(publicKey);
  struct Wipe {
    pubkey::RsaPrivateKey& privateKey;
    pubkey::RsaPublicKey& publicKey;
    ~Wipe() {
      pubkey::RsaPublicKeyFinalise(publicKey);
      pubkey::RsaPrivateKeyFinalise(privateKey);
    }
  } wipe{privateKey, publicKey};
  GenerateOffThread(bits, privateKey, publicKey);
  // Locked while the keys were made (the panel is up again): they are wiped with the
  // other secrets instead of waiting in memory behind the panel.
  if (GateShown()) return;

  std::string privateText = pubkey::BigNatToHex(privateKey.PrivateExponent);
  std::string publicText = pubkey::BigNatToHex(publicKey.Exponent);
  std::string modulusText = pubkey::BigNatToHex(publicKey.Modulus);
  // The pair goes into the key store at once: the user confirmed replacing the old
  // one, and a public key given out must never lack its private key. When the store
  // cannot be written the new pair is dropped and the old one stays in use.
  try {
    store::SaveKeyPair(ctx_.ProgramPath(), state.CurrentProgramPassword, bits, publicText, privateText,
                       modulusText);
  } catch (...) {
    store::WipeText(privateText);
    throw;
  }
  state.KeySize = bits;
  store::WipeText(state.MyPrivateKey);
  state.MyPrivateKey = std::move(privateText);
  state.MyPublicKey = std::move(publicText);
  state.MyModulus = std::move(modulusText);
  ShowOwnFingerprint();
  BitBtnGenerate->setEnabled(true);
  BitBtnGenerate->setText(QStringLiteral("Generate"));
  ctx_.Ask().Information(QStringLiteral("Keys generated"));
  state.IsRSAKeysGenerated = true;
  if (ctx_.settings != nullptr) ctx_.settings->isRSAKeysGenerated = true;
}

void TFormReceiverSettings::BitBtnExportPublicKeyClick() {
  const store::ProgramState& state = *ctx_.state;
  if (state.MyModulus.empty() || state.MyPublicKey.empty() || state.MyPrivateKey.empty()) {
    ctx_.Ask().Information(QString::fromLatin1(store::kGenerateKeysFirst.data()));
    return;
  }
  // Only a public key whose private key is in the key store leaves the program.
  const std::optional<store::KeyStoreImage> stored =
      store::OpenKeyStore(ctx_.ProgramPath(), state.CurrentProgramPassword);
  if (!stored || stored->myModulus != state.MyModulus || stored->myPublicKey != state.MyPublicKey ||
      stored->myPrivateKey.empty()) {
    ctx_.Ask().Warning(QString::fromLatin1(kKeysNotInStore));
    return;
  }
  if (EditUsernameNickname->text().trimmed().isEmpty()) {
    ctx_.Ask().Information(QString::fromLatin1(kUserNameFirst));
    EditUsernameNickname->setFocus();
    return;
  }
  QString proposed = EditUsernameNickname->text() + QStringLiteral(".PublicKey");
  if (ctx_.FormMain != nullptr && !ctx_.FormMain->SaveDialogPublicKeyFileName.isEmpty()) {
    proposed = QFileInfo(ctx_.FormMain->SaveDialogPublicKeyFileName).dir().filePath(proposed);
  }
  const std::optional<QString> chosen = ctx_.Ask().SaveFileName(
      QStringLiteral("Export my public key"), QStringLiteral("*.PublicKey (*.PublicKey)"), proposed);
  if (!chosen) return;
  if (ctx_.FormMain != nullptr) ctx_.FormMain->SaveDialogPublicKeyFileName = *chosen;
  store::ExportPublicKey(std::filesystem::path(chosen->toStdString()),
                         Utf8(EditUsernameNickname->text()), state.MyPublicKey,
                         std::to_string(state.KeySize), state.MyModulus);
  ctx_.Ask().Information(QStringLiteral("Public key exported : \r\n") + *chosen);
}

void TFormReceiverSettings::BitBtnSaveClick() {
  SaveKeyStoreFromWindows(ctx_);
  accept();
}

void TFormReceiverSettings::BitBtnCancelClick() { reject(); }

void TFormReceiverSettings::done(int result) {
  if (generating_) return;
  QDialog::done(result);
}

void TFormReceiverSettings::closeEvent(QCloseEvent* event) {
  if (generating_) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

}  // namespace lockleaf::ui
