// What the key windows still share among themselves until they stand on the key session:
// the prompt seam, the program-wide key state, the data folder, the editor settings
// record and the two key windows. The main window, the password windows and the page
// setup no longer use it; the program body fills it for the key windows alone.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

#include "store/EditorSettings.h"
#include "store/ProgramState.h"
#include "ui/shell/ProgramCaption.h"

namespace lockleaf::pubkey {
class RandomSource;
}
namespace lockleaf::store {
struct KeyStoreImage;
}

namespace lockleaf::ui {

class Prompt;
class TFormMain;
class TFormReceiverSettings;
class TFormSend;
class AutoLock;
class ClipboardGuard;

struct AppContext {
  // Not owned; the program body (or a test) keeps them alive longer than every window.
  Prompt* prompt = nullptr;
  store::ProgramState* state = nullptr;
  store::EditorSettings* settings = nullptr;
  pubkey::RandomSource* random = nullptr;  // secure in the program, seeded in tests
  AutoLock* autoLock = nullptr;              // owned by the program body
  ClipboardGuard* clipboardGuard = nullptr;  // owned by the program body

  // Each window with a password field registers here how to empty it; ForgetSecrets
  // (ui/Secrets.h) runs them all.
  std::vector<std::function<void()>> clearPasswordFields;
  // Windows that show parts of the key store (user name, friends) register here; they
  // run after the store was loaded (also for a message sent to the user).
  std::vector<std::function<void(const store::KeyStoreImage&)>> keyStoreLoaded;

  // Folder of the data files and this run's attachments folder, each with a trailing '/'
  // (the program body copies the main window's).
  QString ProgramDir;
  QString TempDir;

  // The main window (for its remembered names and the document a send encrypts) and the
  // key windows; null until created.
  TFormMain* FormMain = nullptr;
  TFormReceiverSettings* FormReceiverSettings = nullptr;
  TFormSend* FormSend = nullptr;

  Prompt& Ask() const { return *prompt; }
  std::filesystem::path ProgramPath() const { return std::filesystem::path(ProgramDir.toStdString()); }
  std::filesystem::path TempPath() const { return std::filesystem::path(TempDir.toStdString()); }
};

}  // namespace lockleaf::ui
