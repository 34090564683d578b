// The editor's program body: the data folders chosen, one running copy (a later start
// hands its file over to it), the main window shown (the others are made when first
// used, what the first window does not need after it is on screen), the file of the
// command line opened, the event loop until the main window closes.
#include <QApplication>
#include <QElapsedTimer>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "LockleafConfig.h"
#include "app/FirstPaint.h"
#include "app/StartArguments.h"
#include "crypto/CoreDumps.h"
#include "pubkey/Random.h"
#include "store/DataLocation.h"
#include "store/WorkFolder.h"
#include "store/WorkFolderWatchdog.h"
#include "ui/shell/FormMain.h"
#include "ui/seam/Guard.h"
#include "ui/shell/HandOverToWindow.h"
#include "ui/shell/Program.h"
#include "ui/seam/Prompt.h"
#include "ui/shell/SingleInstance.h"

namespace {

QString FolderText(const std::filesystem::path& folder) {
  return QString::fromStdString(folder.string()) + QLatin1Char('/');
}

QIcon ApplicationIcon() {
  QIcon icon;
  for (const char* size : {"16", "32", "48", "64", "128", "256"}) {
    icon.addFile(QStringLiteral(":/icons/%1.png").arg(QLatin1String(size)));
  }
  return icon;
}

}  // namespace

int main(int argc, char* argv[]) {
  lockleaf::crypto::DisableCoreDumps();
  QElapsedTimer startClock;
  startClock.start();
  namespace store = lockleaf::store;
  const store::DataLocation location =
      store::ChooseDataLocation(store::LocationEnvironment::FromProcess(store::RunningExecutableDir()));

  // Answered before Qt starts, so that they work without a display.
  switch (lockleaf::app::EarlyRequestOf(std::vector<std::string>(argv, argv + argc))) {
    case lockleaf::app::EarlyRequest::kHelp:
      std::cout << lockleaf::app::UsageText(location.dataDir.string());
      return 0;
    case lockleaf::app::EarlyRequest::kVersion:
      std::cout << "lockleaf " << lockleaf::config::Version << '\n';
      return 0;
    case lockleaf::app::EarlyRequest::kNone:
      break;
  }

  // Before Qt starts threads: the watcher that removes this run's plain files if it dies.
  const auto watchdog = store::FolderWatchdog::Start({{location.tempDir}, {store::WorkFolder::DefaultParent()}});
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Lockleaf"));
  const lockleaf::app::StartFile startFile = lockleaf::app::StartFileOf(QApplication::arguments());
  if (!startFile.error.isEmpty()) {
    std::cerr << "lockleaf: " << startFile.error.toStdString() << '\n';
    return 2;
  }
  try {
    store::PrepareDataLocation(location);
  } catch (const std::exception&) {
    // Without its folder the editor still starts; loading and saving the store then
    // report the file error where the user asked for them.
  }

  lockleaf::ui::TSingleInstance instance(lockleaf::ui::TSingleInstance::DefaultKey(),
                                         QString::fromStdString(location.runtimeDir.string()));
  switch (instance.Start(startFile.path)) {
    case lockleaf::ui::TStartOutcome::kRunHere:
      break;
    case lockleaf::ui::TStartOutcome::kHandedOver:
      return 0;
    case lockleaf::ui::TStartOutcome::kNoAnswer:
      std::cerr << "lockleaf: " << instance.FailureText().toStdString() << '\n';
      return 1;
  }
  // Work folders of runs that died (their lock is free) go before anything else.
  lockleaf::store::RemoveStaleWorkFolders(lockleaf::store::WorkFolder::DefaultParent());

  lockleaf::ui::QtPrompt prompt;
  lockleaf::pubkey::OsRandom random;
  lockleaf::ui::Program program(FolderText(location.dataDir), prompt, random, lockleaf::ui::SteadyClock(),
                                FolderText(location.tempDir));
  lockleaf::ui::TFormMain& main = program.Main();
  prompt.SetParent(&main);
  lockleaf::ui::ConnectHandOver(instance, main, prompt);

  main.show();
  // Reading the icon's images costs milliseconds that the first window does not need.
  lockleaf::app::AfterFirstPaint(
      main, [] { QApplication::setWindowIcon(ApplicationIcon()); }, std::chrono::seconds(1));
  QTimer::singleShot(0, &main, lockleaf::ui::Guarded(prompt, [&program] { program.RecoverDrafts(); }));
  if (!startFile.path.isEmpty()) {
    QTimer::singleShot(0, &main, lockleaf::ui::Guarded(prompt, [&main, path = startFile.path] { main.OpenStartFile(path); }));
  }
  // For automated runs: report the start-up time and close as soon as the window is on
  // screen.
  if (qEnvironmentVariableIsSet("LOCKLEAF_QUIT_WHEN_SHOWN")) {
    lockleaf::app::AfterFirstPaint(main, [&main, &startClock] {
      std::printf("shown-after-ms %.3f\n", static_cast<double>(startClock.nsecsElapsed()) / 1e6);
      std::fflush(stdout);
      main.close();
    });
  }
  return QApplication::exec();
}
