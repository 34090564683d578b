// What the running copy does with a later start's request: the main window comes out of
// the task bar and to the front, and a handed-over file opens as File > Open opens the
// chosen one, once no dialog is up and the user has let go of unsaved work.
#pragma once

class QString;
class QWidget;

namespace lockleaf::ui {

class Prompt;
class TFormMain;
class TSingleInstance;

void BringToFront(QWidget& window);

// Waits, without blocking, while a modal window is up: it belongs to a command halfway
// through its work, which the new file must not cut into.
void OpenHandedOver(TFormMain& main, Prompt& prompt, const QString& path);

// The prompt must outlive the window.
void ConnectHandOver(TSingleInstance& instance, TFormMain& main, Prompt& prompt);

}  // namespace lockleaf::ui
