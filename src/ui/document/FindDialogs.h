// The modeless find and replace dialogs of the main window: search text, case option,
// direction; the replace dialog adds the replacement and its two replace actions. Short
// notes about a search (it went round the end) show in the dialog and go to onNote.
#pragma once

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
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
  // Every note, for the main window's status bar; the dialog shows it too. Unset, the
  // note goes for a few seconds to the status bar of the main window the dialog
  // belongs to.
  std::function<void(const QString&)> onNote;

  void Note(const QString& text);
  void ClearNote();
  QString NoteText() const;
  // Puts the keyboard back into the search field, so that Enter searches again instead
  // of reaching the document.
  void FocusFindText();

 signals:
  // The search text or the case option changed.
  void searchChanged();
  void shown();
  // Closed, or hidden with the main window.
  void hidden();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  TFindDialog(bool withReplace, QWidget* parent);

 private:
  QLineEdit* editFind_ = nullptr;
  QLineEdit* editReplace_ = nullptr;
  QCheckBox* checkCase_ = nullptr;
  QRadioButton* radioForward_ = nullptr;
  QRadioButton* radioBackward_ = nullptr;
  QLabel* labelNote_ = nullptr;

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
