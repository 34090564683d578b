// The shared body of the two small password dialogs (a labelled secret field above
// Cancel and GO, GO being the default button) and where every password window puts the
// keyboard focus.
#pragma once

#include <QList>
#include <QString>

class QDialog;
class QPushButton;
class QWidget;

namespace lockleaf::ui {

class SecretField;

struct PasswordDialogControls {
  SecretField* edit;
  QPushButton* cancel;
  QPushButton* go;
};

PasswordDialogControls BuildPasswordDialog(QDialog& dialog, const QString& labelText,
                                           const QString& labelName, const QString& editName);

// The dialog is never narrower than `width` pixels, and wider when its text in the
// current font asks for more: a floor inside the layout, where a fixed minimum size
// would stop the layout from making room for a larger font.
void KeepAtLeastWide(QDialog& dialog, int width);

// Each time the dialog is shown the keyboard focus goes to the first field that is empty
// and enabled (to the first enabled field when all are filled). The fields are secret
// fields or line edits.
void FocusFirstEmptyFieldOnShow(QDialog& dialog, const QList<QWidget*>& fields);

}  // namespace lockleaf::ui
