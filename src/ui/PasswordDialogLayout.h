// The shared body of the two small password dialogs: a labelled masked field above
// Cancel and GO, GO being the default button.
#pragma once

#include <QString>

class QDialog;
class QLineEdit;
class QPushButton;

namespace lockleaf::ui {

struct PasswordDialogControls {
  QLineEdit* edit;
  QPushButton* cancel;
  QPushButton* go;
};

PasswordDialogControls BuildPasswordDialog(QDialog& dialog, const QString& labelText,
                                           const QString& labelName, const QString& editName);

}  // namespace lockleaf::ui
