// The window that asks how a message being saved is protected: a password (taken once,
// at Set, into secure memory), no password ("Unformatted RAW input", after the user
// confirmed that anyone can read the file), or the editor's text as ready-made XML. It
// writes nothing; the caller saves with what Run returns.
#pragma once

#include <QDialog>

#include "crypto/SecureString.h"

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace lockleaf::pubkey {
class RandomSource;
}

namespace lockleaf::ui {

class ClipboardGuard;
class LockEpoch;
class Prompt;
class SecretField;

struct MessagePasswordChoice {
  enum class Mode { Cancelled, Password, Plain, PreformattedXml };
  Mode mode = Mode::Cancelled;
  // Cancelled because the program locked while the window or one of its questions was
  // open; the caller tells the user once.
  bool byLock = false;
  // Mode::Password only, never empty.
  crypto::SecureString password;
};

class TFormSetMessagePassword final : public QDialog {
  Q_OBJECT
 public:
  // Every argument must outlive the window.
  TFormSetMessagePassword(Prompt& prompt, const LockEpoch& epoch, pubkey::RandomSource& random,
                          ClipboardGuard& clipboard, QWidget* parent = nullptr);

  // Shows the window modally through the prompt; what the user chose, moved out.
  MessagePasswordChoice Run();

  void BitBtnSetClick();
  void BitBtnCancelClick();
  void BitBtnGenerateRandomPasswordClick();
  void CheckBoxSetPasswordChange();
  void FormClose();
  void ClearPasswordFields();
  // Every showing starts with "Set password" ticked: no earlier choice weakens a save.
  void setVisible(bool visible) override;

 protected:
  // Escape is the Cancel button, notice included.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetClickWithPassword();
  // Puts back what a refused Set took when the first field held an untouched generated
  // password; otherwise both fields stay empty.
  void Refuse(crypto::SecureString& password, crypto::SecureString& confirm);
  void Finish(MessagePasswordChoice choice);
  void AbandonForLock();

  Prompt& prompt_;
  const LockEpoch& epoch_;
  pubkey::RandomSource& random_;
  ClipboardGuard& clipboard_;
  QCheckBox* checkBoxSetPassword_;
  QRadioButton* radioRaw_;
  QRadioButton* radioXml_;
  SecretField* editPassword_;
  SecretField* editConfirm_;
  QCheckBox* checkBoxShow_;
  QGroupBox* groupGenerate_;
  QSpinBox* spinLength_;
  QPushButton* bitBtnSet_;
  MessagePasswordChoice choice_;
  bool generated_ = false;  // the first field holds the generated password, unedited
};

}  // namespace lockleaf::ui
