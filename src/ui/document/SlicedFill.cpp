// See SlicedFill.h. A slice is large enough that the cost of one insertion (the layout's
// and the view's bookkeeping) is small beside it, and a step stops after its budget, so
// that the event loop never waits much longer than that (or than one very long line).
#include "ui/document/SlicedFill.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace lockleaf::ui {

namespace {

constexpr qsizetype kFirstSlice = qsizetype(16) << 10;  // a screen of text and more
constexpr qsizetype kSlice = qsizetype(256) << 10;

}  // namespace

SlicedFill::SlicedFill(QPlainTextEdit& editor, QString text) : editor_(&editor), text_(std::move(text)) {}

// A block that grows by a later slice is laid out again whole (with word wrap, every
// line of it): slices end only after a block's end, however long that block is.
qsizetype SlicedFill::SliceEnd(qsizetype at, qsizetype length) const {
  const qsizetype size = text_.size();
  for (qsizetype i = std::max(at, std::min(size, at + length) - 1); i < size; ++i) {
    const QChar c = text_.at(i);
    if (c == QLatin1Char('\n') || c == QChar::ParagraphSeparator) return i + 1;
    // Qt reads CR LF as one break.
    if (c == QLatin1Char('\r') && (i + 1 == size || text_.at(i + 1) != QLatin1Char('\n'))) return i + 1;
  }
  return size;
}

void SlicedFill::Start() {
  if (!editor_) return;
  done_ = SliceEnd(0, kFirstSlice);
  // Through the editor, so that its caret is reset to the start as the whole load resets
  // it: a caret at the end would move along with every slice, and the view with it.
  editor_->setPlainText(text_.left(done_));
  // The first screen now, before any slice: the view then rests until the end (below).
  editor_->viewport()->repaint();
}

bool SlicedFill::Step(std::chrono::milliseconds budget) {
  if (!editor_) return true;
  QElapsedTimer clock;
  clock.start();
  // The slices go in below what the view shows: a repaint per slice would show the same
  // screen again at a cost that adds up to a third of the load.
  if (!frozen_) {
    frozen_ = true;
    editor_->viewport()->setUpdatesEnabled(false);
  }
  QTextCursor end(editor_->document());
  while (done_ < text_.size()) {
    const qsizetype next = SliceEnd(done_, kSlice);
    end.movePosition(QTextCursor::End);
    end.insertText(text_.mid(done_, next - done_));
    done_ = next;
    if (clock.elapsed() >= budget.count()) break;
  }
  if (done_ < text_.size()) return false;
  Thaw();
  return true;
}

void SlicedFill::Thaw() {
  if (!frozen_ || !editor_) return;
  frozen_ = false;
  editor_->viewport()->setUpdatesEnabled(true);
  editor_->viewport()->update();
}

SlicedFill::~SlicedFill() { Thaw(); }

double SlicedFill::Fraction() const { return text_.isEmpty() ? 1.0 : double(done_) / double(text_.size()); }

}  // namespace lockleaf::ui
