// Marking the matches of the search text in the part of the editor in view.
#include "ui/document/MatchHighlighter.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/document/FindDialogs.h"
#include "ui/document/FindReplace.h"
#include "ui/model/DocumentText.h"

namespace lockleaf::ui {

namespace {

// Around the text in view, half as much again on each side, but at least a dozen lines'
// worth (so that a short scroll finds its marks ready) and never so much that a dense
// search text gives more marks than a refresh can make quickly: every mark is a cursor
// that the document moves along at each edit.
constexpr int kMinMargin = 1'000;
constexpr int kMaxMargin = 10'000;

QTextCharFormat MatchFormat(bool current) {
  QTextCharFormat format;
  // A background only: a mark that also sets the text colour makes the widget draw the
  // line's text once more for every mark. Half transparent, so the palette's text colour
  // stays readable on it under light and dark palettes alike.
  format.setBackground(current ? QColor(0xFF, 0x80, 0x00, 0xB0) : QColor(0xFF, 0xC8, 0x00, 0x70));
  return format;
}

// Widget units of code points: a CR LF pair is one paragraph separator, a code point
// outside the basic plane a surrogate pair. Walks forward only, for ascending positions.
class WidgetPositions {
 public:
  explicit WidgetPositions(const std::u32string& text) : text_(text) {}
  int At(std::size_t codePoint) {
    for (; index_ < codePoint && index_ < text_.size(); ++index_) {
      const char32_t c = text_[index_];
      if (c == U'\n' && index_ > 0 && text_[index_ - 1] == U'\r') continue;
      units_ += c > 0xFFFF ? 2 : 1;
    }
    return units_;
  }

 private:
  const std::u32string& text_;
  std::size_t index_ = 0;
  int units_ = 0;
};

}  // namespace

MatchHighlighter::MatchHighlighter(QPlainTextEdit& editor) : editor_(editor), editorAlive_(&editor) {
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &MatchHighlighter::Refresh);
  connect(editor_.verticalScrollBar(), &QScrollBar::valueChanged, this, &MatchHighlighter::Schedule);
  connect(editor_.horizontalScrollBar(), &QScrollBar::valueChanged, this, &MatchHighlighter::Schedule);
  connect(&editor_, &QPlainTextEdit::textChanged, this, &MatchHighlighter::Schedule);
  connect(&editor_, &QPlainTextEdit::selectionChanged, this, &MatchHighlighter::Schedule);
  editor_.viewport()->installEventFilter(this);
}

MatchHighlighter::~MatchHighlighter() {
  if (editorAlive_ == nullptr) return;
  editor_.viewport()->removeEventFilter(this);
  Clear();
}

void MatchHighlighter::Follow(TFindDialog* dialog) {
  dialog_ = dialog;
  if (dialog == nullptr) {
    pending_.stop();
    Clear();
  } else {
    Schedule();
  }
}

bool MatchHighlighter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) Schedule();
  return QObject::eventFilter(watched, event);
}

void MatchHighlighter::Schedule() {
  if (dialog_ != nullptr) pending_.start();
}

void MatchHighlighter::Clear() {
  marks_.clear();
  if (!marked_) return;
  editor_.setExtraSelections({});
  marked_ = false;
}

void MatchHighlighter::Refresh() {
  pending_.stop();
  if (dialog_ == nullptr || !dialog_->isVisible() || dialog_->FindText().isEmpty()) {
    Clear();
    return;
  }
  QTextDocument* document = editor_.document();
  const QRect view = editor_.viewport()->rect();
  const int first = editor_.cursorForPosition(view.topLeft()).position();
  const int last = editor_.cursorForPosition(view.bottomRight()).position();
  const int margin = std::clamp((last - first) / 2, kMinMargin, kMaxMargin);
  searchedFrom_ = std::max(0, first - margin);
  searchedTo_ = std::min(document->characterCount() - 1, last + margin);

  QTextCursor piece(document);
  piece.setPosition(searchedFrom_);
  piece.setPosition(searchedTo_, QTextCursor::KeepAnchor);
  const std::u32string text = ToCodePoints(piece.selectedText());
  const QList<uint> ucs4 = dialog_->FindText().toUcs4();
  const std::u32string pattern(ucs4.begin(), ucs4.end());

  const QTextCursor caret = editor_.textCursor();
  struct Span {
    int from, to;
    bool current;
  };
  std::vector<Span> spans;
  WidgetPositions positions(text);
  for (const std::size_t start : MatchStarts(text, pattern, dialog_->CaseSensitive())) {
    const int from = searchedFrom_ + positions.At(start);
    const int to = searchedFrom_ + positions.At(start + pattern.size());
    spans.push_back({from, to, caret.selectionStart() == from && caret.selectionEnd() == to});
  }
  const auto same = [&] {
    if (static_cast<std::size_t>(marks_.size()) != spans.size()) return false;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      const QTextEdit::ExtraSelection& mark = marks_[static_cast<qsizetype>(i)];
      if (mark.cursor.selectionStart() != spans[i].from || mark.cursor.selectionEnd() != spans[i].to ||
          mark.format != MatchFormat(spans[i].current)) {
        return false;
      }
    }
    return true;
  };
  if (marked_ && same()) return;

  marks_.clear();
  marks_.reserve(static_cast<qsizetype>(spans.size()));
  for (const Span& span : spans) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document);
    mark.cursor.setPosition(span.from);
    mark.cursor.setPosition(span.to, QTextCursor::KeepAnchor);
    mark.format = MatchFormat(span.current);
    marks_.append(mark);
  }
  editor_.setExtraSelections(marks_);
  marked_ = true;
}

}  // namespace lockleaf::ui
