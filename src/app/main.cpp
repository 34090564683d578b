// The editor's program body: one running copy, the windows created once, the event loop
// until the main window closes.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>

#include "crypto/CoreDumps.h"
#include "pubkey/Random.h"
#include "store/WorkFolder.h"
#include "ui/FormMain.h"
#include "ui/Program.h"
#include "ui/Prompt.h"
#include "ui/SingleInstance.h"

int main(int argc, char* argv[]) {
  lockleaf::crypto::DisableCoreDumps();
  QElapsedTimer startClock;
  startClock.start();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lockleaf"));

  lockleaf::ui::TSingleInstance instance(lockleaf::ui::TSingleInstance::DefaultKey());
  if (!instance.Start(QApplication::arguments())) return 0;
  // Work folders of runs that died (their lock is free) go before anything else.
  lockleaf::store::RemoveStaleWorkFolders(lockleaf::store::WorkFolder::DefaultParent());

  lockleaf::ui::QtPrompt prompt;
  lockleaf::pubkey::OsRandom random;
  lockleaf::ui::Program program(QApplication::applicationDirPath() + QStringLiteral("/"), prompt, random);
  lockleaf::ui::TFormMain& main = program.Main();
  prompt.SetParent(&main);
  instance.onOtherInstance = [&main](const QStringList& arguments) { main.UniqueInstanceOtherInstance(arguments); };

  main.show();
  // For automated runs: report the start-up time and close as soon as the window is up.
  if (qEnvironmentVariableIsSet("LOCKLEAF_QUIT_WHEN_SHOWN")) {
    QTimer::singleShot(0, &main, [&main, &startClock] {
      std::printf("shown-after-ms %.3f\n", static_cast<double>(startClock.nsecsElapsed()) / 1e6);
      std::fflush(stdout);
      main.close();
    });
  }
  return QApplication::exec();
}
