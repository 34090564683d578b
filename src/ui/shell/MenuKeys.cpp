// See MenuKeys.h.
#include "ui/shell/MenuKeys.h"

namespace lockleaf::ui {

// Builds shortcut lists in order of priority: ExitKeys and ZoomInKeys only propose keys and may
// repeat one, and ClaimKeys, run on their result, drops the repeats.
QList<QKeySequence> ClaimKeys(const QList<QKeySequence>& wanted, QSet<QKeySequence>& taken) {
  QList<QKeySequence> kept;
  for (const QKeySequence& key : wanted) {
    if (key.isEmpty() || taken.contains(key)) continue;
    taken.insert(key);
    kept << key;
  }
  return kept;
}

QList<QKeySequence> ExitKeys(const QList<QKeySequence>& themeQuit) {
  return QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::ALT | Qt::Key_F4)} + themeQuit;
}

QList<QKeySequence> ZoomInKeys(const QList<QKeySequence>& themeZoomIn) {
  const QKeySequence shiftedEqual(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal);
  QList<QKeySequence> keys{QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)};
  // A theme offering Ctrl++ and Ctrl+Shift+= adds only a second Ctrl++ here, which ClaimKeys then
  // drops.
  for (const QKeySequence& key : themeZoomIn) {
    if (key != shiftedEqual) keys << key;
  }
  return keys;
}

}  // namespace lockleaf::ui
