// Filling the editor with a large text without holding up the window: the beginning
// goes in first, so the first screen can be painted at once, and the rest follows in
// slices of a few milliseconds each, the window's events handled between two (the editor's
// view rests on the first screen meanwhile). The text the editor ends with is the one
// setPlainText would have left.
#pragma once

#include <QPointer>
#include <QString>

#include <chrono>

class QPlainTextEdit;

namespace lockleaf::ui {

class SlicedFill {
 public:
  SlicedFill(QPlainTextEdit& editor, QString text);
  ~SlicedFill();
  SlicedFill(SlicedFill&&) = default;
  SlicedFill& operator=(SlicedFill&&) = default;

  // Replaces the editor's text with the text's beginning (about a screen or two).
  void Start();
  // Appends slices for about `budget`; true once the whole text is in.
  bool Step(std::chrono::milliseconds budget = std::chrono::milliseconds(10));
  double Fraction() const;

 private:
  // The end of the next slice of about `length` from `at`: just after a line break.
  qsizetype SliceEnd(qsizetype at, qsizetype length) const;
  void Thaw();  // the view paints again

  QPointer<QPlainTextEdit> editor_;
  QString text_;
  qsizetype done_ = 0;
  bool frozen_ = false;  // the view's updates are off while slices go in
};

}  // namespace lockleaf::ui
