// Text that changes while a window shows (a strength word, a status message, a
// refusal), made known to screen readers: Qt tells them when a label's text
// changes, but not when a progress bar's meaning or a status bar's message does.
#pragma once

#include <QString>

class QWidget;

namespace lockleaf::ui {

// The widget's accessible description becomes `text`, and screen readers hear of the
// change; nothing is sent when the description is already `text`.
void SpeakDescription(QWidget* widget, const QString& text);

// The same for the accessible name, for a widget whose name is what it shows.
void SpeakName(QWidget* widget, const QString& text);

}  // namespace lockleaf::ui
