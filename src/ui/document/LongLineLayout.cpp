// See LongLineLayout.h.
#include "ui/document/LongLineLayout.h"

#include <QTextDocument>
#include <QTextLayout>

namespace lockleaf::ui {

LongLineLayout::LongLineLayout(QTextDocument& document) : QObject(&document), document_(document) {
  // The document tells its layout of a change only after this signal: the flag set here
  // is in place when the line is laid out anew.
  connect(&document_, &QTextDocument::contentsChange, this, &LongLineLayout::OnContentsChange);
}

void LongLineLayout::OnContentsChange(int from, int /*removed*/, int added) {
  const QTextBlock first = document_.findBlock(from);
  // Only an edit inside one long line: a paste or a load of many lines is laid out once
  // and left without glyphs, as the lines never edited are. The last long line edited
  // keeps its glyphs while short lines are edited, as the undo snapshots place cursors
  // in it, and a cursor placed in a line asks for its glyphs.
  if (!first.isValid() || first != document_.findBlock(from + added) || first.length() <= kLongLine) return;
  if (!kept_.isNull() && kept_.block() != first) {
    // The glyphs go with the line's next layout (an edit, a new width).
    if (QTextLayout* layout = kept_.block().layout()) layout->setCacheEnabled(false);
    kept_ = QTextCursor();
  }
  if (!kept_.isNull()) return;
  first.layout()->setCacheEnabled(true);
  kept_ = QTextCursor(first);
}

}  // namespace lockleaf::ui
