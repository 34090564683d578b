// The receiver settings window: the program password change, the user name, the
// own RSA key pair (generation off the UI thread, export) and the auto-lock delay.
// It shows the key session and changes the key store only through it.
#pragma once

#include <QDialog>

#include <functional>

#include "ui/model/KeySession.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace lockleaf::ui {

class Prompt;
class SecretField;
class TPanelGate;

// Told when a lock came while a question of one of the window's operations was open.
inline const char* const kPasswordChangeCancelledByLock =
    "The password change was cancelled because Lockleaf locked";
inline const char* const kKeyGenerationCancelledByLock =
    "The key generation was cancelled because Lockleaf locked";
inline const char* const kKeyExportCancelledByLock = "The key export was cancelled because Lockleaf locked";
inline const char* const kEmptyNewProgramPassword = "The new program password must not be empty";

class TFormReceiverSettings final : public QDialog {
  Q_OBJECT
 public:
  // autoLockMinutes: the delay the security group shows first (0: never).
  TFormReceiverSettings(KeySession& session, Prompt& prompt, int autoLockMinutes, QWidget* parent = nullptr);
  ~TFormReceiverSettings() override;

  KeySession& Session() const { return session_; }

  // Handlers (public so that tests drive whole commands).
  void FormShow();
  void BitBtnActivateClick();
  void BitBtnChangePasswordClick();
  void BitBtnGenerateClick();
  void BitBtnExportPublicKeyClick();
  void BitBtnSaveClick();
  void BitBtnCancelClick();

  // The password panel over the whole window.
  void SetGateShown(bool show);
  bool GateShown() const;

  // Makes a key pair of the given size; runs on a worker thread. Tests may replace
  // it; the default draws from the session's random source.
  std::function<NewKeyPair(int bits)> keyGenerator;
  // Runs on the UI thread while a generation is under way (tests look at the window then).
  std::function<void()> onGenerationRunning;
  // The file of the last export; the next one is proposed in its folder.
  QString SaveDialogPublicKeyFileName;

  TPanelGate* PanelGate = nullptr;
  QGroupBox* GroupBoxSetChangePassword = nullptr;
  QLabel* LabelCurrentPassword = nullptr;
  SecretField* EditCurrentPassword = nullptr;
  QLabel* LabelDefPassword = nullptr;
  QLabel* LabelDefaultCaption = nullptr;
  QLabel* LabelNewPassword = nullptr;
  SecretField* EditNewPassword = nullptr;
  QLabel* LabelConfirmNewPassword = nullptr;
  SecretField* EditConfirmNewPassword = nullptr;
  QPushButton* BitBtnChangePassword = nullptr;
  QLabel* LabelInfo = nullptr;
  // Shown while the program password is still the installation's default.
  QLabel* LabelDefaultPasswordHint = nullptr;
  QGroupBox* GroupBoxPublicPrivateKeys = nullptr;
  QLabel* LabelUsernameNickname = nullptr;
  QLineEdit* EditUsernameNickname = nullptr;
  QLabel* LabelKeysize = nullptr;
  QComboBox* ComboBoxKeysize = nullptr;  // items: the sizes as text, and as numbers in their data
  QLabel* LabelKeysizeWeak = nullptr;     // shown while the weak size is chosen
  QPushButton* BitBtnGenerate = nullptr;
  QPushButton* BitBtnExportPublicKey = nullptr;
  QLabel* LabelInfo2 = nullptr;
  QLabel* LabelFingerprintCaption = nullptr;
  QLineEdit* EditFingerprint = nullptr;  // the own key's fingerprint, read-only
  QGroupBox* GroupBoxSecurity = nullptr;
  QSpinBox* SpinEditAutoLockMinutes = nullptr;  // 0: never
  QPushButton* BitBtnCancel = nullptr;
  QPushButton* BitBtnSave = nullptr;

 signals:
  void autoLockMinutesChanged(int minutes);
  void keyPairGenerated();
  void publicKeyExported(const QString& path);

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls(int autoLockMinutes);
  QGroupBox* BuildPasswordGroup();
  QGroupBox* BuildKeyGroup();
  QGroupBox* BuildSecurityGroup(int autoLockMinutes);
  void Connect();
  // Shows the session: the stored user name, key size and fingerprint.
  void ShowSession();
  void ShowKeySizeWarning();
  // The session locked: everything shown of the store and every typed secret goes.
  void DropShown();
  // Runs the generator on a worker thread while the event loop goes on.
  NewKeyPair GenerateOffThread(int bits);

  KeySession& session_;
  Prompt& prompt_;
  QWidget* content_ = nullptr;  // everything but the panel
  QString shownUserName_;       // the store's user name as last shown
  bool generating_ = false;
};

}  // namespace lockleaf::ui
