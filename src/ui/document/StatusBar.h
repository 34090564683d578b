// The main window's status bar: line and column of the caret, the size of the
// selection, and the words and characters of the document; passing messages are also
// handed to screen readers.
#pragma once

#include <QStatusBar>

class QLabel;
class QPlainTextEdit;

namespace lockleaf::ui {

class DocumentCounts;

class TStatusBar final : public QStatusBar {
  Q_OBJECT
 public:
  // Follows the editor and its document from now on.
  TStatusBar(QPlainTextEdit& editor, QWidget* parent);

  QLabel* LabelCaret = nullptr;      // "Ln 3, Col 14"
  QLabel* LabelSelection = nullptr;  // "12 selected", hidden without a selection
  QLabel* LabelCounts = nullptr;     // "245 words, 1532 characters"
  const DocumentCounts& Counts() const { return *counts_; }

 private:
  void ShowCaret();
  void ShowCounts();

  QPlainTextEdit& editor_;
  DocumentCounts* counts_;
};

}  // namespace lockleaf::ui
