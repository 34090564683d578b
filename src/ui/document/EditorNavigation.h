// Moving about the editor by keyboard: to a line by number, and out of the editor to the
// window's other controls (Tab itself types a tab character there).
#pragma once

#include <optional>

class QKeyEvent;
class QPlainTextEdit;

namespace lockleaf::ui {

// The caret to the start of `line` (1-based, counted in the text's lines, not the wrapped
// rows on screen; clamped to the text), scrolled into view. A selection is dropped.
void MoveToLine(QPlainTextEdit& editor, int line);

// Ctrl+Tab leaves the editor for the next control (true), Ctrl+Shift+Tab for the
// previous one (false); any other key stays in the editor (nothing).
std::optional<bool> LeavesEditor(const QKeyEvent& key);

}  // namespace lockleaf::ui
