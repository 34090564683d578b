// The shared body of the two small password dialogs, and the focus of every password window.
#include "ui/security/PasswordDialogLayout.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/security/SecretField.h"

namespace lockleaf::ui {

// Builds the body of a small password dialog and steers the keyboard focus when a dialog is shown.
// The controls belong to the dialog and come back with their buttons unconnected, for the caller
// to wire. Focus is chosen by an event filter that looks at the fields afresh at each Show.
PasswordDialogControls BuildPasswordDialog(QDialog& dialog, const QString& labelText,
                                           const QString& labelName, const QString& editName) {
  auto* label = new QLabel(labelText, &dialog);
  label->setObjectName(labelName);
  auto* edit = new SecretField(&dialog);
  edit->setObjectName(editName);
  label->setBuddy(edit);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), &dialog);
  cancel->setObjectName(QStringLiteral("BitBtnCancel"));
  auto* go = new QPushButton(QStringLiteral("&GO"), &dialog);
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

// The dialog must already have its layout. The floor is a spacer of no height: for a width of 350
// and side margins of 9 each it is 332 wide, and it never goes below 0.
void KeepAtLeastWide(QDialog& dialog, int width) {
  QLayout* layout = dialog.layout();
  const QMargins margins = layout->contentsMargins();
  layout->addItem(new QSpacerItem(std::max(0, width - margins.left() - margins.right()), 0, QSizePolicy::Minimum,
                                  QSizePolicy::Fixed));
}

namespace {

bool IsEmptyField(const QWidget* field) {
  if (const auto* secret = qobject_cast<const SecretField*>(field)) return secret->IsEmpty();
  if (const auto* line = qobject_cast<const QLineEdit*>(field)) return line->text().isEmpty();
  // Other widget kinds count as filled, so they can get the focus only as the fallback.
  return false;
}

class FocusOnShow final : public QObject {
 public:
  // The dialog is the parent and so deletes the filter.
  FocusOnShow(QDialog& dialog, const QList<QWidget*>& fields) : QObject(&dialog), fields_(fields) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      QWidget* target = nullptr;
      for (QWidget* field : fields_) {
        if (!field->isEnabled()) continue;
        // The first enabled field is the fallback. With a filled password and an empty
        // confirmation the latter gets the focus; with both filled, the former.
        if (target == nullptr) target = field;
        if (IsEmptyField(field)) {
          target = field;
          break;
        }
      }
      if (target != nullptr) target->setFocus(Qt::OtherFocusReason);
    }
    // The event is only observed, so the dialog still handles it.
    return QObject::eventFilter(watched, event);
  }

 private:
  QList<QWidget*> fields_;
};

}  // namespace

void FocusFirstEmptyFieldOnShow(QDialog& dialog, const QList<QWidget*>& fields) {
  dialog.installEventFilter(new FocusOnShow(dialog, fields));
}

}  // namespace lockleaf::ui
