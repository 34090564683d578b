// The shared body of the two small password dialogs.
#include "ui/PasswordDialogLayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lockleaf::ui {

// Builds the label, field and buttons as children of the caller's dialog, so the returned pointers
// last only as long as that dialog and must not be deleted separately. No signal is connected
// here: the caller wires up the buttons and reads the field through the returned struct.
PasswordDialogControls BuildPasswordDialog(QDialog& dialog, const QString& labelText,
                                           const QString& labelName, const QString& editName) {
  auto* label = new QLabel(labelText, &dialog);
  label->setObjectName(labelName);
  auto* edit = new QLineEdit(&dialog);
  edit->setObjectName(editName);
  edit->setEchoMode(QLineEdit::Password);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("BitBtnCancel"));
  auto* go = new QPushButton(QStringLiteral("GO"), &dialog);
  go->setObjectName(QStringLiteral("BitBtnGO"));
  go->setDefault(true);

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(edit, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(go);
  // Constructing it on the dialog installs it, so the dialog must not have a layout yet.
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(row);
  layout->addLayout(buttons);
  return {edit, cancel, go};
}

}  // namespace lockleaf::ui
