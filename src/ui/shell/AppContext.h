// What the windows share: the prompt seam, the program-wide state, the data folders,
// the editor settings record and the single instance of every window.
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
class TFormSetMessagePassword;
class TFormGiveMessagePassword;
class TFormSend;
class TFormGiveProgramPassword;
class TFormAboutBox;
class TFormPageSetup;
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
  // Windows that show parts of the key store (user name, friends) register here; the
  // program password dialog runs them after it loaded the store.
  std::vector<std::function<void(const store::KeyStoreImage&)>> keyStoreLoaded;

  // Folder of the data files, with a trailing '/'. TempDir, also with one: the program
  // body chooses it (portable: ProgramDir + "temp/"), the main window falls back to that
  // when it is empty.
  QString ProgramDir;
  QString TempDir;

  // Each window exists once for the whole run; null until it is created.
  TFormMain* FormMain = nullptr;
  TFormReceiverSettings* FormReceiverSettings = nullptr;
  TFormSetMessagePassword* FormSetMessagePassword = nullptr;
  TFormGiveMessagePassword* FormGiveMessagePassword = nullptr;
  TFormSend* FormSend = nullptr;
  TFormGiveProgramPassword* FormGiveProgramPassword = nullptr;
  TFormAboutBox* FormAboutBox = nullptr;
  TFormPageSetup* FormPageSetup = nullptr;

  Prompt& Ask() const { return *prompt; }
  std::filesystem::path ProgramPath() const { return std::filesystem::path(ProgramDir.toStdString()); }
  std::filesystem::path TempPath() const { return std::filesystem::path(TempDir.toStdString()); }
};

}  // namespace lockleaf::ui
