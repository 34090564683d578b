// The window that takes the password of a message being saved, or the choice to save it
// without one (plain Base64, or the editor's text as ready-made XML).
#pragma once

#include <QDialog>

#include <optional>

#include "ui/model/Document.h"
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
  // What the user chose at Set/GO (the password taken once, at Set); the caller writes.
  // Nothing after Cancel; each choice is handed out once.
  std::optional<SaveRequest> TakeChoice();

 private:
  std::optional<SaveRequest> choice_;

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
