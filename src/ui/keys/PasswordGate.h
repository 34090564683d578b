// The blue program password panel that covers the receiver settings and send
// windows until the program password opens the key session.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace lockleaf::ui {

class KeySession;
class SecretField;

class TPanelGate final : public QFrame {
  Q_OBJECT
 public:
  explicit TPanelGate(QWidget* parent = nullptr);

  QLabel* LabelPassword = nullptr;
  SecretField* EditPassword = nullptr;
  QLabel* LabelDefPassword1 = nullptr;
  QLabel* LabelDefaultCaption1 = nullptr;
  QPushButton* BitBtnActivate = nullptr;
  // Says that the last Activate was refused; gone once the field changes.
  QLabel* LabelWrongPassword = nullptr;

  // While the program password is the default one the panel names it.
  void SetDefaultShown(bool shown);
  void SetWrongPasswordShown(bool shown);

 protected:
  // A shown panel waits for the password: the field takes the keyboard focus.
  void showEvent(QShowEvent* event) override;
};

// The Activate rule of both windows: when the panel's password opens the store,
// the session keeps it (in secure memory) and the field is emptied; a wrong one
// changes nothing and stays in the field. True when the store was opened. Throws
// StoreError when the store cannot be read.
bool ActivateGate(KeySession& session, TPanelGate& gate);

// Names the default program password on the panel while it still opens the store.
void ShowGateDefault(const KeySession& session, TPanelGate& gate);

}  // namespace lockleaf::ui
