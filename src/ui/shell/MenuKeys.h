// The keys of the main window's menu items. Qt fires no shortcut that one key press
// matches twice (it reports the press as ambiguous and drops it), whether the two are
// on two items or on one, and the platform theme decides what the standard keys are:
// the qt6ct theme, for one, gives Quit no key at all. So every item states its keys,
// a standard key only adds to them, and no sequence is handed out twice.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QSet>

namespace lockleaf::ui {

// `wanted` in order, without empty sequences and without those already `taken` (by
// this item or an earlier one); the kept ones are added to `taken`.
QList<QKeySequence> ClaimKeys(const QList<QKeySequence>& wanted, QSet<QKeySequence>& taken);

// Exit: Ctrl+Q and Alt+F4 whatever the theme's Quit is (`themeQuit`, every binding it
// names), then the theme's own.
QList<QKeySequence> ExitKeys(const QList<QKeySequence>& themeQuit);

// Zoom in: Ctrl++ and Ctrl+=. Where + is a shifted key, the keyboard layer offers the
// press of Ctrl+Shift+= as Ctrl++ too, so that sequence is not bound as well: bound, it
// would match that press a second time and silence Ctrl++ altogether.
QList<QKeySequence> ZoomInKeys(const QList<QKeySequence>& themeZoomIn);

}  // namespace lockleaf::ui
