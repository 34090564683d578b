// The screen that stands in for the document while the program is locked: the program
// password field, an Unlock button and a status line. It shows nothing of the document
// and knows only the key session it opens; the main window decides what it covers.
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace lockleaf::ui {

class KeySession;
class SecretField;

inline const char* const kUnlockWrongPassword = "Wrong password";

class TUnlockScreen final : public QWidget {
  Q_OBJECT
 public:
  explicit TUnlockScreen(KeySession& session, QWidget* parent = nullptr);

  // A new lock: the field and the status line start empty, and the default password is
  // named while it still opens the store.
  void Reset();

  // Takes the field's text once into secure memory (the field is empty afterwards) and
  // offers it to the key session. A wrong password or an unreadable store is said on
  // the status line; the session's unlocked() tells the rest of the program.
  void UnlockClick();

  SecretField* Field() const { return field_; }
  QPushButton* UnlockButton() const { return unlock_; }
  QLabel* Status() const { return status_; }

 private:
  void ShowStatus(const QString& text);

  KeySession& session_;
  SecretField* field_ = nullptr;
  QPushButton* unlock_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* defaultHint_ = nullptr;
};

}  // namespace lockleaf::ui
