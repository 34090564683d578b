// The modeless find and replace dialogs of the main window: search text, case option,
// direction; the replace dialog adds the replacement and its two replace actions.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace lockleaf::ui {

class TFindDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TFindDialog(QWidget* parent = nullptr) : TFindDialog(false, parent) {}

  QString FindText() const;
  void SetFindText(const QString& text);
  bool CaseSensitive() const;
  bool Forward() const;

  std::function<void()> onFind;               // each press of the find button (find-next)
  std::function<void(bool all)> onReplace;    // replace dialog only
  std::function<void()> onClose;

 protected:
  TFindDialog(bool withReplace, QWidget* parent);

 private:
  QLineEdit* editFind_ = nullptr;
  QLineEdit* editReplace_ = nullptr;
  QCheckBox* checkCase_ = nullptr;
  QRadioButton* radioForward_ = nullptr;
  QRadioButton* radioBackward_ = nullptr;

  friend class TReplaceDialog;
};

class TReplaceDialog final : public TFindDialog {
  Q_OBJECT
 public:
  explicit TReplaceDialog(QWidget* parent = nullptr) : TFindDialog(true, parent) {}
  QString ReplaceText() const;
  void SetReplaceText(const QString& text);
};

}  // namespace lockleaf::ui
