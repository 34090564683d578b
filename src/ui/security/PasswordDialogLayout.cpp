// The shared body of the two small password dialogs, and the focus of every password window.
#include "ui/security/PasswordDialogLayout.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace lockleaf::ui {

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
  auto* layout = new QVBoxLayout(&dialog);
  layout->addLayout(row);
  layout->addLayout(buttons);
  FocusFirstEmptyFieldOnShow(dialog, {edit});
  return {edit, cancel, go};
}

namespace {

class FocusOnShow final : public QObject {
 public:
  FocusOnShow(QDialog& dialog, const QList<QLineEdit*>& fields) : QObject(&dialog), fields_(fields) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      QLineEdit* target = nullptr;
      for (QLineEdit* field : fields_) {
        if (!field->isEnabled()) continue;
        if (target == nullptr) target = field;
        if (field->text().isEmpty()) {
          target = field;
          break;
        }
      }
      if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QList<QLineEdit*> fields_;
};

}  // namespace

void FocusFirstEmptyFieldOnShow(QDialog& dialog, const QList<QLineEdit*>& fields) {
  dialog.installEventFilter(new FocusOnShow(dialog, fields));
}

}  // namespace lockleaf::ui
