// See EditorNavigation.h.
#include "ui/document/EditorNavigation.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>

#include <algorithm>

namespace lockleaf::ui {

void MoveToLine(QPlainTextEdit& editor, int line) {
  QTextDocument* text = editor.document();
  const int block = std::clamp(line, 1, text->blockCount()) - 1;
  QTextCursor cursor(text->findBlockByNumber(block));
  editor.setTextCursor(cursor);
  editor.ensureCursorVisible();
}

std::optional<bool> LeavesEditor(const QKeyEvent& key) {
  const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
  if (key.key() == Qt::Key_Tab && mods == Qt::ControlModifier) return true;
  // Shift+Tab arrives as Backtab on most platforms, as Tab with Shift on others.
  if ((key.key() == Qt::Key_Backtab || key.key() == Qt::Key_Tab) && mods == (Qt::ControlModifier | Qt::ShiftModifier))
    return false;
  return std::nullopt;
}

}  // namespace lockleaf::ui
