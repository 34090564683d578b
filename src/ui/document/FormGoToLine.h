// The Go to line window: asks for a line number of the document, within its lines, and
// says which one the user chose. Moving the caret is the caller's business.
#pragma once

#include <QDialog>

#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;

namespace lockleaf::ui {

class Prompt;

class TFormGoToLine final : public QDialog {
  Q_OBJECT
 public:
  explicit TFormGoToLine(QWidget* parent = nullptr);

  // Offers lines 1 to `lineCount` (at least 1), starting at `current`.
  void Prepare(int lineCount, int current);
  int Line() const;

  // Shows the window modally through the prompt; the line the user went to (1-based),
  // or nothing when the window was cancelled or closed.
  static std::optional<int> Ask(Prompt& prompt, QWidget* parent, int lineCount, int current);

  QLabel* LabelLine = nullptr;
  QSpinBox* SpinEditLine = nullptr;
  QPushButton* BitBtnGo = nullptr;
  QPushButton* BitBtnCancel = nullptr;
};

}  // namespace lockleaf::ui
