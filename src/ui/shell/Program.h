// The program body without the event loop: the shared state and the eight windows,
// created once in their fixed order and destroyed together. The executable and the
// tests build the whole editor through it.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

#include "store/EditorSettings.h"
#include "store/ProgramState.h"
#include "ui/shell/AppContext.h"
#include "ui/model/Clock.h"
#include "ui/model/LockEpoch.h"

namespace lockleaf::pubkey {
class RandomSource;
}

namespace lockleaf::ui {

class Prompt;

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

  AppContext& Context() { return ctx_; }
  TFormMain& Main() { return *ctx_.FormMain; }
  store::ProgramState& State() { return state_; }
  store::EditorSettings& Settings() { return settings_; }
  AutoLock& Lock() { return *autoLock_; }
  ClipboardGuard& Clipboard() { return *clipboardGuard_; }
  // Counts the program's locks; the password windows abandon what a lock interrupts.
  LockEpoch& Epoch() { return epoch_; }

 private:
  store::ProgramState state_;
  store::EditorSettings settings_;
  AppContext ctx_;
  LockEpoch epoch_;
  // Owned windows, destroyed in reverse order of creation.
  struct Windows;
  std::unique_ptr<Windows> windows_;
  // After the windows: released first, the secret leaves the clipboard at exit.
  std::unique_ptr<ClipboardGuard> clipboardGuard_;
  std::unique_ptr<AutoLock> autoLock_;
  std::unique_ptr<QObject> screenLockWatch_;
};

}  // namespace lockleaf::ui
