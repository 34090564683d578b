// The window that sets the password of a message being saved, or saves it without one
// (plain Base64, or the editor's text as ready-made XML).
#pragma once

#include <QDialog>

#include "ui/shell/AppContext.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace lockleaf::ui {

class TFormSetMessagePassword final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormSetMessagePassword(AppContext& ctx, QWidget* parent = nullptr);

  void BitBtnSetClick();
  void BitBtnCancelClick();
  void BitBtnGenerateRandomPasswordClick();
  void CheckBoxSetPasswordChange();
  void FormClose();
  void ClearPasswordFields();
  // Every showing starts with "Set password" ticked: no earlier choice weakens a save.
  void setVisible(bool visible) override;

 private:
  void SaveEncrypted(int type);

  AppContext& ctx_;
  QCheckBox* checkBoxSetPassword_;
  QRadioButton* radioRaw_;
  QRadioButton* radioXml_;
  QLineEdit* editPassword_;
  QLineEdit* editConfirm_;
  QGroupBox* groupGenerate_;
  QSpinBox* spinLength_;
  QPushButton* bitBtnSet_;
};

}  // namespace lockleaf::ui
