// The blue program password panel of the receiver settings and send windows,
// ShowPasswordGate that raises or lowers it in both at once, and the moves of
// the key store between disk and the windows that show it.
#pragma once

#include <QFrame>

class QLabel;
class QLineEdit;
class QPushButton;

namespace lockleaf::ui {

struct AppContext;

class TPanelGate final : public QFrame {
  Q_OBJECT
 public:
  explicit TPanelGate(QWidget* parent = nullptr);

  QLabel* LabelPassword = nullptr;
  QLineEdit* EditPassword = nullptr;
  QLabel* LabelDefPassword1 = nullptr;
  QLabel* LabelDefaultCaption1 = nullptr;
  QPushButton* BitBtnActivate = nullptr;

 protected:
  // A shown panel waits for the password: the field takes the keyboard focus.
  void showEvent(QShowEvent* event) override;
};

// Show = true: both windows hide their group boxes behind the panel; false: the reverse.
void ShowPasswordGate(AppContext& ctx, bool show);

// Locks both windows at once, as when they are shown: the panels cover what the
// windows showed unlocked and their password fields are emptied. For callers that
// forget the unlocked secrets while a window may be open (an idle timer).
void LockPasswordGates(AppContext& ctx);

// The shared Activate rule: when the panel's password opens the store, lower the
// gates, make it CurrentProgramPassword, empty the field and load the store.
// A wrong password changes nothing. True when the store was opened.
bool ActivateGate(AppContext& ctx, TPanelGate& gate);

// LoadKeyStore(CurrentProgramPassword) into the program state (key size, own key
// texts) and the windows that show the rest (ctx.keyStoreLoaded: the user name
// field, the key-size box, the friends list), then the main caption.
void LoadKeyStoreIntoWindows(AppContext& ctx);
// SaveKeyStore(CurrentProgramPassword) from the same places.
void SaveKeyStoreFromWindows(AppContext& ctx);

// Locks the program: the secrets are forgotten (ui/Secrets.h), the windows drop the
// key store they show (user name, friends) and both password panels are raised. An
// unlocked send window first saves the key store, as closing it would. The document
// stays. A failed save is rethrown after the lock.
void LockNow(AppContext& ctx);

}  // namespace lockleaf::ui
