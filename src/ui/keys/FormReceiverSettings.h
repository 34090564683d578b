// The receiver settings window: the program password change, the user name, the
// own RSA key pair (generation off the UI thread, export) and saving the key store.
#pragma once

#include <QDialog>

#include <functional>

#include "pubkey/Rsa.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace lockleaf::ui {

struct AppContext;
class TPanelGate;

class TFormReceiverSettings final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormReceiverSettings(AppContext& ctx, QWidget* parent = nullptr);
  ~TFormReceiverSettings() override;

  // Handlers (public so that tests drive whole commands).
  void FormShow();
  void BitBtnActivateClick();
  void BitBtnChangePasswordClick();
  void BitBtnGenerateClick();
  void BitBtnExportPublicKeyClick();
  void BitBtnSaveClick();
  void BitBtnCancelClick();

  // The password panel over the two group boxes.
  void SetGateShown(bool show);
  bool GateShown() const;

  // The user name of the key store lives in the username field.
  QString UserName() const;
  void SetUserName(const QString& name);
  // Selects the key-size entry with that text, if there is one.
  void SelectKeySize(int bits);

  // Generates a key pair of the given size; runs on a worker thread. Tests may
  // replace it; the default uses the operating system's random generator.
  using KeyGenerator =
      std::function<void(int bits, pubkey::RsaPrivateKey& privateKey, pubkey::RsaPublicKey& publicKey)>;
  KeyGenerator keyGenerator;
  // Runs on the UI thread while a generation is under way (tests look at the window then).
  std::function<void()> onGenerationRunning;

  TPanelGate* PanelGate = nullptr;
  QGroupBox* GroupBoxSetChangePassword = nullptr;
  QLabel* LabelCurrentPassword = nullptr;
  QLineEdit* EditCurrentPassword = nullptr;
  QLabel* LabelDefPassword = nullptr;
  QLabel* LabelDefaultCaption = nullptr;
  QLabel* LabelNewPassword = nullptr;
  QLineEdit* EditNewPassword = nullptr;
  QLabel* LabelConfirmNewPassword = nullptr;
  QLineEdit* EditConfirmNewPassword = nullptr;
  QPushButton* BitBtnChangePassword = nullptr;
  QLabel* LabelInfo = nullptr;
  // Shown while the program password is still the installation's default.
  QLabel* LabelDefaultPasswordHint = nullptr;
  QGroupBox* GroupBoxPublicPrivateKeys = nullptr;
  QLabel* LabelUsernameNickname = nullptr;
  QLineEdit* EditUsernameNickname = nullptr;
  QLabel* LabelKeysize = nullptr;
  QComboBox* ComboBoxKeysize = nullptr;
  QPushButton* BitBtnGenerate = nullptr;
  QPushButton* BitBtnExportPublicKey = nullptr;
  QLabel* LabelInfo2 = nullptr;
  QLabel* LabelFingerprintCaption = nullptr;
  QLabel* LabelFingerprint = nullptr;  // the own key's fingerprint, selectable
  QGroupBox* GroupBoxSecurity = nullptr;
  QSpinBox* SpinEditAutoLockMinutes = nullptr;  // 0: never
  QPushButton* BitBtnCancel = nullptr;
  QPushButton* BitBtnSave = nullptr;

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void FormCreate();
  void ShowOwnFingerprint();
  // True when memory or the key store holds an own key pair.
  bool HoldsKeyPair() const;
  void GenerateOffThread(int bits, pubkey::RsaPrivateKey& privateKey, pubkey::RsaPublicKey& publicKey);
  QGroupBox* BuildSecurityGroup();
  void UpdateDefaultPasswordHint();

  AppContext& ctx_;
  QWidget* content_ = nullptr;  // everything but the panel
  bool generating_ = false;
};

}  // namespace lockleaf::ui
