// The program body without the event loop: the models (the document, the lock count),
// the shared state of the key windows and every window, each created once (the main
// window at once, the others when first used) and destroyed together. It is the one place that knows all windows and wires them to the models.
// The executable and the tests build the whole editor through it.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "store/EditorSettings.h"
#include "store/ProgramState.h"
#include "ui/model/Clock.h"
#include "ui/model/Document.h"
#include "ui/model/LockEpoch.h"

namespace lockleaf::pubkey {
class RandomSource;
}

namespace lockleaf::ui {

class Prompt;
class TFormMain;
class TFormAboutBox;
class TFormPageSetup;
class TFormReceiverSettings;
class TFormSend;
class KeySession;
class AutoLock;
class ClipboardGuard;
class DraftKeeper;

class Program {
 public:
  // programDir: the folder of the data files; tempDir: the attachments' folder for this
  // run, empty for programDir + "temp/". The prompt and the random source must outlive
  // the program. The clock drives the auto-lock and the clipboard's forgetting.
  Program(const QString& programDir, Prompt& prompt, pubkey::RandomSource& random,
          Clock clock = SteadyClock(), const QString& tempDir = {});
  ~Program();

  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  TFormMain& Main();
  // The other windows are made on the first call.
  TFormPageSetup& PageSetupWindow();
  TFormAboutBox& AboutBox();
  // Makes every window not made yet, so that a walk over the program's windows (the
  // accessibility and keyboard checks) meets each one without running its command.
  void MakeEveryWindow();
  TFormReceiverSettings& ReceiverSettings();
  TFormSend& Send();
  KeySession& Keys();
  Document& Doc() { return document_; }
  LockEpoch& Epoch() { return epoch_; }
  store::ProgramState& State() { return state_; }
  store::EditorSettings& Settings() { return settings_; }
  AutoLock& Lock() { return *autoLock_; }
  ClipboardGuard& Clipboard() { return *clipboardGuard_; }
  DraftKeeper& Drafts();
  // Offers the crash drafts of earlier runs back; once, when the main window shows.
  void RecoverDrafts();

 private:
  // Closes, as rejected, every window of ours that is open when the program locks, and
  // any modal box above them: what they asked for belongs to the time before the lock.
  void RejectOpenWindows();

  store::ProgramState state_;
  store::EditorSettings settings_;
  // Folder of the data files, with a trailing '/'.
  QString programDir_;
  LockEpoch epoch_;
  Document document_;
  struct Windows;
  std::unique_ptr<Windows> windows_;
  // After the windows: released first, the secret leaves the clipboard at exit.
  std::unique_ptr<ClipboardGuard> clipboardGuard_;
  std::unique_ptr<AutoLock> autoLock_;
  std::unique_ptr<QObject> screenLockWatch_;
};

}  // namespace lockleaf::ui
