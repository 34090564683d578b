// The shared body of the two small password dialogs (a labelled masked field above
// Cancel and GO, GO being the default button) and where every password window puts the
// keyboard focus.
#pragma once

#include <QList>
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

// Each time the dialog is shown the keyboard focus goes to the first field that is empty
// and enabled (to the first enabled field when all are filled).
void FocusFirstEmptyFieldOnShow(QDialog& dialog, const QList<QLineEdit*>& fields);

}  // namespace lockleaf::ui
