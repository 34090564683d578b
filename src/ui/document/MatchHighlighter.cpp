// Marking the matches of the search text in the part of the editor in view.
#include "ui/document/MatchHighlighter.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>
#include <string>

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

// Half transparent over the text, so that the palette's text colour stays readable on
// them under light and dark palettes alike.
const QColor kMatchColour(0xFF, 0xC8, 0x00, 0x70);
const QColor kCurrentColour(0xFF, 0x80, 0x00, 0x90);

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

// Covers the editor's viewport and paints the marks in view, where the text's layout
// puts them at the time of painting, so that marks and text never disagree.
class MarkLayer final : public QWidget {
 public:
  MarkLayer(QPlainTextEdit& editor, const std::vector<MatchHighlighter::Mark>& marks)
      : QWidget(editor.viewport()), editor_(editor), marks_(marks) {
    setObjectName(QStringLiteral("FindMarksLayer"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (marks_.empty()) return;
    const QRect view = rect();
    // Only the lines being painted: a key press repaints one line, not the view.
    const QRect dirty = event->rect();
    const int first = editor_.cursorForPosition(QPoint(view.left(), dirty.top())).position();
    const int last = editor_.cursorForPosition(QPoint(view.right(), dirty.bottom())).position();
    QPainter painter(this);
    QTextCursor end(editor_.document());
    for (const MatchHighlighter::Mark& mark : marks_) {
      const int from = mark.cursor.selectionStart();
      const int to = mark.cursor.selectionEnd();
      if (to < first || from > last || from == to) continue;
      QTextCursor start(editor_.document());
      start.setPosition(from);
      end.setPosition(to);
      const QRect a = editor_.cursorRect(start);
      const QRect b = editor_.cursorRect(end);
      const QColor& colour = mark.current ? kCurrentColour : kMatchColour;
      if (a.top() == b.top()) {
        painter.fillRect(QRect(QPoint(a.left(), a.top()), QPoint(b.left() - 1, a.bottom())), colour);
      } else {
        // Over a line break or a wrap: to the end of the first line, the lines between,
        // and the last line up to the end.
        painter.fillRect(QRect(QPoint(a.left(), a.top()), QPoint(view.right(), a.bottom())), colour);
        if (b.top() > a.bottom() + 1) {
          painter.fillRect(QRect(QPoint(view.left(), a.bottom() + 1), QPoint(view.right(), b.top() - 1)), colour);
        }
        painter.fillRect(QRect(QPoint(view.left(), b.top()), QPoint(b.left() - 1, b.bottom())), colour);
      }
    }
  }

 private:
  QPlainTextEdit& editor_;
  const std::vector<MatchHighlighter::Mark>& marks_;
};

}  // namespace

MatchHighlighter::MatchHighlighter(QPlainTextEdit& editor) : QObject(&editor), editor_(editor) {
  setObjectName(QStringLiteral("FindMarks"));
  pending_.setSingleShot(true);
  pending_.setInterval(0);
  connect(&pending_, &QTimer::timeout, this, &MatchHighlighter::Refresh);
  // The viewport scrolls its children with it: the layer goes back over the view at once.
  for (QScrollBar* bar : {editor_.verticalScrollBar(), editor_.horizontalScrollBar()}) {
    connect(bar, &QScrollBar::valueChanged, this, [this] {
      FitLayer();
      Schedule();
    });
  }
  connect(&editor_, &QPlainTextEdit::textChanged, this, &MatchHighlighter::Schedule);
  connect(&editor_, &QPlainTextEdit::selectionChanged, this, &MatchHighlighter::Schedule);
  editor_.viewport()->installEventFilter(this);
  layer_ = new MarkLayer(editor_, marks_);
  layer_->hide();
}

MatchHighlighter::~MatchHighlighter() {
  // The layer reads this object's marks, and the editor may outlive it.
  delete layer_.data();
}

std::vector<std::pair<int, int>> MatchHighlighter::Spans() const {
  std::vector<std::pair<int, int>> spans;
  for (const Mark& mark : marks_) spans.emplace_back(mark.cursor.selectionStart(), mark.cursor.selectionEnd());
  return spans;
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
  if (event->type() == QEvent::Resize) {
    FitLayer();
    Schedule();
  }
  return QObject::eventFilter(watched, event);
}

void MatchHighlighter::FitLayer() {
  if (layer_ != nullptr) layer_->setGeometry(editor_.viewport()->rect());
}

void MatchHighlighter::Schedule() {
  if (dialog_ != nullptr) pending_.start();
}

void MatchHighlighter::Clear() {
  marks_.clear();
  if (layer_ != nullptr) layer_->hide();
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
  const int searchedFrom = std::max(0, first - margin);
  const int searchedTo = std::min(document->characterCount() - 1, last + margin);

  QTextCursor piece(document);
  piece.setPosition(searchedFrom);
  piece.setPosition(searchedTo, QTextCursor::KeepAnchor);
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
    const int from = searchedFrom + positions.At(start);
    const int to = searchedFrom + positions.At(start + pattern.size());
    spans.push_back({from, to, caret.selectionStart() == from && caret.selectionEnd() == to});
  }
  // The marks' cursors move with the text: after an edit that made or broke no match
  // they equal the fresh search, and nothing needs painting anew.
  const bool same = std::equal(spans.begin(), spans.end(), marks_.begin(), marks_.end(),
                               [](const Span& s, const Mark& m) {
                                 return m.cursor.selectionStart() == s.from && m.cursor.selectionEnd() == s.to &&
                                        m.current == s.current;
                               });
  if (!same) {
    marks_.clear();
    marks_.reserve(spans.size());
    for (const Span& span : spans) {
      Mark mark{QTextCursor(document), span.current};
      mark.cursor.setPosition(span.from);
      mark.cursor.setPosition(span.to, QTextCursor::KeepAnchor);
      marks_.push_back(std::move(mark));
    }
  }
  if (layer_ == nullptr) return;
  FitLayer();
  layer_->setVisible(!marks_.empty());
  if (!same) layer_->update();
}

}  // namespace lockleaf::ui
