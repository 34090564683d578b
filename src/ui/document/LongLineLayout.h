// Keeps the editor's typing in a long line from shaping that line several times per key.
// Qt lays a changed line out once and then, unless its layout keeps its glyphs, shapes it
// whole again for the caret's position, for drawing the caret and for painting. The long
// line edited last keeps its glyphs; only one line at a time does, so a document of many
// long lines holds the glyphs of one of them.
#pragma once

#include <QObject>
#include <QTextBlock>
#include <QTextCursor>

class QTextDocument;

namespace lockleaf::ui {

class LongLineLayout final : public QObject {
  Q_OBJECT
 public:
  // Lines of at least this many UTF-16 units keep their glyphs while edited.
  static constexpr int kLongLine = 2048;

  // A child of the document, which it follows from now on.
  explicit LongLineLayout(QTextDocument& document);

  // The line whose layout keeps its glyphs; invalid when none does.
  QTextBlock Kept() const { return kept_.isNull() ? QTextBlock() : kept_.block(); }

 private:
  void OnContentsChange(int from, int removed, int added);

  QTextDocument& document_;
  // At the start of the kept line, moving with the text: a block handle would dangle
  // once its line is joined to another.
  QTextCursor kept_;
};

}  // namespace lockleaf::ui
