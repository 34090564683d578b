// See SlicedFill.h. A slice is large enough that the cost of one insertion (the layout's
// and the view's bookkeeping) is small beside it, and a step stops after its budget, so
// that the event loop never waits much longer than that.
#include "ui/document/SlicedFill.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lockleaf::ui {

namespace {

constexpr qsizetype kFirstSlice = qsizetype(16) << 10;  // a screen of text and more
constexpr qsizetype kSlice = qsizetype(128) << 10;
constexpr qsizetype kLookBack = qsizetype(4) << 10;  // how far back a line break is sought

}  // namespace

SlicedFill::SlicedFill(QPlainTextEdit& editor, QString text) : editor_(&editor), text_(std::move(text)) {}

qsizetype SlicedFill::SliceEnd(qsizetype at, qsizetype length) const {
  qsizetype end = std::min(text_.size(), at + length);
  if (end == text_.size()) return end;
  const qsizetype lineEnd = text_.lastIndexOf(QLatin1Char('\n'), end - 1);
  if (lineEnd >= at && lineEnd >= end - kLookBack) return lineEnd + 1;
  // Qt reads CR LF as one break, and a surrogate pair as one character.
  if (text_.at(end - 1).isHighSurrogate() || text_.at(end - 1) == QLatin1Char('\r')) --end;
  return end;
}

void SlicedFill::Start() {
  if (!editor_) return;
  done_ = SliceEnd(0, kFirstSlice);
  editor_->document()->setPlainText(text_.left(done_));
}

bool SlicedFill::Step(std::chrono::milliseconds budget) {
  if (!editor_) return true;
  QElapsedTimer clock;
  clock.start();
  QTextCursor end(editor_->document());
  while (done_ < text_.size()) {
    const qsizetype next = SliceEnd(done_, kSlice);
    end.movePosition(QTextCursor::End);
    end.insertText(text_.mid(done_, next - done_));
    done_ = next;
    if (clock.elapsed() >= budget.count()) break;
  }
  return done_ >= text_.size();
}

double SlicedFill::Fraction() const { return text_.isEmpty() ? 1.0 : double(done_) / double(text_.size()); }

}  // namespace lockleaf::ui
