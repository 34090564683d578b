// See UnshapedFont.h.
#include "ui/document/UnshapedFont.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lockleaf::ui {

bool NeedsNoShaping(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) {
    return c.unicode() < 0x0300 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
  });
}

UnshapedFont::UnshapedFont(QTextDocument& document)
    : QObject(&document), document_(document), chosen_(document.defaultFont()) {
  connect(&document_, &QTextDocument::contentsChange, this, &UnshapedFont::OnContentsChange);
  shaping_ = !NeedsNoShaping(document_.toRawText());
  SetFont();
}

void UnshapedFont::Apply(const QFont& chosen) {
  chosen_ = chosen;
  SetFont();
}

void UnshapedFont::SetFont() {
  QFont font = chosen_;
  if (!shaping_) font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
  // A new default font lays the whole document out again: only when it differs.
  if (document_.defaultFont() != font) document_.setDefaultFont(font);
}

void UnshapedFont::OnContentsChange(int from, int /*removed*/, int added) {
  if (shaping_ || added <= 0) return;
  // The document's text has already changed; its layout follows this signal, so the
  // font set here is the one the new text is laid out with.
  bool simple = true;
  if (added <= 64) {
    for (int at = from; at < from + added && simple; ++at) {
      const QChar c = document_.characterAt(at);
      simple = NeedsNoShaping(QStringView(&c, 1));
    }
  } else {
    QTextCursor piece(&document_);
    piece.setPosition(from);
    piece.setPosition(std::min(from + added, document_.characterCount() - 1), QTextCursor::KeepAnchor);
    simple = NeedsNoShaping(piece.selectedText());
  }
  if (simple) return;
  shaping_ = true;
  SetFont();
}

}  // namespace lockleaf::ui
