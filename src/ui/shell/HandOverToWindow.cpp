// The main window's side of the single-instance hand-over.
#include "ui/shell/HandOverToWindow.h"

#include <QApplication>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <iostream>

#include "ui/seam/Guard.h"
#include "ui/seam/Prompt.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/SingleInstance.h"

namespace lockleaf::ui {

namespace {

constexpr int kRetryMs = 250;

}  // namespace

void BringToFront(QWidget& window) {
  window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}

void OpenHandedOver(TFormMain& main, Prompt& prompt, const QString& path) {
  auto later = [&main, &prompt, path] {
    QTimer::singleShot(kRetryMs, &main, [&main, &prompt, path] { OpenHandedOver(main, prompt, path); });
  };
  // A locked window opens nothing before the unlock: the file waits with it.
  if (QApplication::activeModalWidget() != nullptr || main.IsLocked()) return later();
  // For automated runs of the real binary, which cannot look into the window.
  if (qEnvironmentVariableIsSet("LOCKLEAF_REPORT_HANDOVER")) std::cerr << "handed-over " << path.toStdString() << std::endl;
  Guard(prompt, [&] {
    if (!main.HasUnsavedWork()) return main.OpenStartFile(path);
    const bool proceed = prompt.Confirm(QStringLiteral("Do you want to proceed losing the current work?"));
    // An answer given while a lock came belongs to a covered window: ask after the unlock.
    if (main.IsLocked()) return later();
    if (proceed) main.OpenStartFile(path);
  });
}

void ConnectHandOver(TSingleInstance& instance, TFormMain& main, Prompt& prompt) {
  QObject::connect(&instance, &TSingleInstance::raiseRequested, &main, [&main] { BringToFront(main); });
  QObject::connect(&instance, &TSingleInstance::fileHandedOver, &main, [&main, &prompt](const QString& path) {
    BringToFront(main);
    OpenHandedOver(main, prompt, path);
  });
}

}  // namespace lockleaf::ui
