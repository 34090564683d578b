// The receiver settings window's commands that change the key store or leave
// keys: the program password change, key generation and the public key export.
// Each takes what it needs once, asks its questions, and abandons itself when a
// lock came while one was open.
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <exception>
#include <memory>

#include "store/PublicKeyFile.h"
#include "store/StoreError.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/KeyWidgets.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/Prompt.h"
#include "ui/security/PasswordStrength.h"
#include "ui/security/SecretField.h"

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

}  // namespace

void TFormReceiverSettings::BitBtnChangePasswordClick() {
  // Taken once, here: the questions below and the write use these copies only.
  const LockCheck check(session_.Epoch());
  const crypto::SecureString current = EditCurrentPassword->Take();
  crypto::SecureString fresh = EditNewPassword->Take();
  const crypto::SecureString confirmation = EditConfirmNewPassword->Take();
  if (fresh.View() != confirmation.View()) {
    prompt_.Information(QStringLiteral("New passwords are not identical"));
    return;
  }
  if (fresh.empty()) {
    prompt_.Information(QString::fromLatin1(kEmptyNewProgramPassword));
    return;
  }
  if (!session_.OpensStore(current)) {
    prompt_.Warning(QString::fromLatin1(kWrongCurrentPassword));
    return;
  }
  if (!AcceptPasswordStrength(prompt_, fresh.View())) {
    if (check.Interrupted()) prompt_.Information(QString::fromLatin1(kPasswordChangeCancelledByLock));
    return;
  }
  if (check.Interrupted() || !session_.IsUnlocked()) {
    prompt_.Information(QString::fromLatin1(kPasswordChangeCancelledByLock));
    return;
  }
  switch (session_.ChangePassword(current, std::move(fresh))) {
    case KeySession::PasswordChange::kWrongCurrent:
      prompt_.Warning(QString::fromLatin1(kWrongCurrentPassword));
      return;
    case KeySession::PasswordChange::kEmptyNew:
      prompt_.Information(QString::fromLatin1(kEmptyNewProgramPassword));
      return;
    case KeySession::PasswordChange::kChanged:
      prompt_.Information(QStringLiteral("New password is set"));
      return;
  }
}

NewKeyPair TFormReceiverSettings::GenerateOffThread(int bits) {
  // The window keeps painting while the worker runs; every command of it is
  // disabled and closing is refused until the keys are there.
  const QList<QWidget*> held = {GroupBoxSetChangePassword, LabelUsernameNickname, EditUsernameNickname,
                                LabelKeysize,              ComboBoxKeysize,       BitBtnExportPublicKey,
                                BitBtnCancel,              BitBtnSave};
  for (QWidget* w : held) w->setEnabled(false);
  generating_ = true;
  struct Restore {
    const QList<QWidget*>& widgets;
    bool& flag;
    ~Restore() {
      for (QWidget* w : widgets) w->setEnabled(true);
      flag = false;
    }
  } restore{held, generating_};

  std::exception_ptr failure;
  NewKeyPair pair;
  const std::function<NewKeyPair(int)> generate = keyGenerator;
  QEventLoop loop;
  std::unique_ptr<QThread> worker(QThread::create([&] {
    try {
      pair = generate(bits);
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
  return pair;
}

void TFormReceiverSettings::BitBtnGenerateClick() {
  const LockCheck check(session_.Epoch());
  // The stored keys decide, not the flag in settings.ini, which another program may not have set.
  session_.Reload();
  if (session_.HasKeyPair() &&
      !prompt_.Ask(QString::fromLatin1(kRegenerateCaption), QString::fromLatin1(kRegenerateText))) {
    if (check.Interrupted()) prompt_.Information(QString::fromLatin1(kKeyGenerationCancelledByLock));
    return;
  }
  if (check.Interrupted() || !session_.IsUnlocked()) {
    prompt_.Information(QString::fromLatin1(kKeyGenerationCancelledByLock));
    return;
  }
  BitBtnGenerate->setText(QStringLiteral("Please wait..."));
  BitBtnGenerate->setEnabled(false);
  struct RestoreButton {
    QPushButton* button;
    ~RestoreButton() {
      button->setEnabled(true);
      button->setText(QStringLiteral("&Generate"));
    }
  } restoreButton{BitBtnGenerate};
  NewKeyPair pair = GenerateOffThread(ComboBoxKeysize->currentText().toInt());
  // Locked while the keys were made: they are wiped with the pair, never stored.
  if (check.Interrupted() || !session_.IsUnlocked()) {
    pair.privateKey.clear();
    prompt_.Information(QString::fromLatin1(kKeyGenerationCancelledByLock));
    return;
  }
  // The pair goes into the key store at once: the user confirmed replacing the old
  // one, and a public key given out must never lack its private key.
  session_.InstallKeyPair(std::move(pair));
  BitBtnGenerate->setEnabled(true);
  BitBtnGenerate->setText(QStringLiteral("&Generate"));
  prompt_.Information(QStringLiteral("Keys generated"));
  emit keyPairGenerated();
}

void TFormReceiverSettings::BitBtnExportPublicKeyClick() {
  const LockCheck check(session_.Epoch());
  // Only a public key whose private key is in the key store leaves the program.
  session_.Reload();
  if (!session_.HasKeyPair()) {
    prompt_.Information(QString::fromLatin1(store::kGenerateKeysFirst.data()));
    return;
  }
  const QString name = EditUsernameNickname->text();
  if (name.trimmed().isEmpty()) {
    prompt_.Information(QString::fromLatin1(kUserNameFirst));
    EditUsernameNickname->setFocus();
    return;
  }
  QString proposed = name + QStringLiteral(".PublicKey");
  if (!SaveDialogPublicKeyFileName.isEmpty())
    proposed = QFileInfo(SaveDialogPublicKeyFileName).dir().filePath(proposed);
  const std::optional<QString> chosen = prompt_.SaveFileName(
      QStringLiteral("Export my public key"), QStringLiteral("*.PublicKey (*.PublicKey)"), proposed);
  if (check.Interrupted() || !session_.IsUnlocked()) {
    prompt_.Information(QString::fromLatin1(kKeyExportCancelledByLock));
    return;
  }
  if (!chosen) return;
  SaveDialogPublicKeyFileName = *chosen;
  const store::KeyStoreImage& image = session_.Image();
  store::ExportPublicKey(std::filesystem::path(chosen->toStdString()), Utf8(name), image.myPublicKey,
                         std::to_string(image.keySize.value_or(0)), image.myModulus);
  prompt_.Information(QStringLiteral("Public key exported : \r\n") + *chosen);
  emit publicKeyExported(*chosen);
}

}  // namespace lockleaf::ui
