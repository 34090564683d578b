// What the main window needs from the rest of the program, handed in by the program body:
// the models it shows and the other windows as calls that return what the user chose.
// The main window knows no other window; only the program body composes them.
#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "crypto/SecureString.h"
#include "store/MessageFile.h"
#include "ui/model/Document.h"
#include "ui/print/PrintText.h"

namespace lockleaf::pubkey {
class RandomSource;
}
namespace lockleaf::store {
struct EditorSettings;
}

namespace lockleaf::ui {

class Document;
class LockEpoch;
class Prompt;

struct MainWindowParts {
  Prompt& prompt;
  Document& document;
  LockEpoch& epoch;
  pubkey::RandomSource& random;
  store::EditorSettings* settings = nullptr;  // null: defaults, nothing saved at exit
  QString programDir;                         // the data files' folder
  QString tempDir;                            // empty: programDir + "temp/"
};

struct MainWindowHooks {
  // The message password window for a save: the format and, encrypted, the password
  // taken once at Set. Nothing: cancelled.
  std::function<std::optional<SaveRequest>()> chooseSaveFormat;
  // The password of a type 1 message being opened. Nothing: cancelled.
  std::function<std::optional<crypto::SecureString>()> askMessagePassword;
  // Asks for the program password unless the key store is open; true when it is open.
  std::function<bool()> unlockKeys;
  // The own private key, as views valid while the key store stays open; nothing
  // when it is locked or holds no key pair.
  std::function<std::optional<store::OwnPrivateKey>()> ownKey;
  std::function<void()> showReceiverSettings;
  std::function<void()> showSend;
  std::function<void()> showFriends;  // the send window, for managing the friends only
  std::function<void()> showPageSetup;
  std::function<void()> showAbout;
  std::function<PageSetupValues()> pageSetup;
  // Before the editor settings are written at exit: the program body adds what it keeps.
  std::function<void(store::EditorSettings&)> settingsSaving;
  // The window closes: its work was saved or given up.
  std::function<void()> closing;
};

}  // namespace lockleaf::ui
