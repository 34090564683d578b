// Layout of the find and replace dialogs.
#include "ui/document/FindDialogs.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace lockleaf::ui {

TFindDialog::TFindDialog(bool withReplace, QWidget* parent) : QDialog(parent) {
  setObjectName(withReplace ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
  setWindowTitle(withReplace ? QStringLiteral("Replace") : QStringLiteral("Find"));
  setModal(false);

  auto* fields = new QFormLayout;
  editFind_ = new QLineEdit(this);
  editFind_->setObjectName(QStringLiteral("EditFindText"));
  // addRow makes the field the label's buddy, so Alt+N jumps to it. The mnemonic letters in the
  // two dialogs are all different; a new control needs a free one.
  fields->addRow(QStringLiteral("Fi&nd what:"), editFind_);
  if (withReplace) {
    editReplace_ = new QLineEdit(this);
    editReplace_->setObjectName(QStringLiteral("EditReplaceText"));
    fields->addRow(QStringLiteral("Re&place with:"), editReplace_);
  }

  // textChanged also fires for SetFindText, not just for typing, but not when the text stays the
  // same. The old note goes first because it spoke of the previous search.
  connect(editFind_, &QLineEdit::textChanged, this, [this] {
    ClearNote();
    emit searchChanged();
  });

  auto* options = new QVBoxLayout;
  auto* wholeWords = new QCheckBox(QStringLiteral("Match &whole word only"), this);
  wholeWords->setObjectName(QStringLiteral("CheckBoxWholeWord"));
  wholeWords->setEnabled(false);
  checkCase_ = new QCheckBox(QStringLiteral("Case &sensitive"), this);
  checkCase_->setObjectName(QStringLiteral("CheckBoxCaseSensitive"));
  options->addWidget(wholeWords);
  options->addWidget(checkCase_);
  connect(checkCase_, &QCheckBox::toggled, this, &TFindDialog::searchChanged);

  auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
  direction->setObjectName(QStringLiteral("GroupBoxDirection"));
  auto* dirLayout = new QHBoxLayout(direction);
  radioForward_ = new QRadioButton(QStringLiteral("F&orward"), direction);
  radioForward_->setObjectName(QStringLiteral("RadioButtonForward"));
  radioBackward_ = new QRadioButton(QStringLiteral("&Backward"), direction);
  radioBackward_->setObjectName(QStringLiteral("RadioButtonBackward"));
  // The two buttons exclude each other because they share a parent, so from here on one of them is
  // checked. Changing the direction does not emit searchChanged: it alters where the search goes,
  // not what matches.
  radioForward_->setChecked(true);
  dirLayout->addWidget(radioForward_);
  dirLayout->addWidget(radioBackward_);

  auto* buttons = new QVBoxLayout;
  auto* find = new QPushButton(withReplace ? QStringLiteral("&Find more") : QStringLiteral("&Find next"), this);
  find->setObjectName(QStringLiteral("ButtonFind"));
  // Enter in a text field presses this button, which is what lets the user search repeatedly from
  // the keyboard.
  find->setDefault(true);
  buttons->addWidget(find);
  // The callback is looked up at each click, so it can be set after construction, replaced or left
  // empty.
  connect(find, &QPushButton::clicked, this, [this] {
    if (onFind) onFind();
  });
  if (withReplace) {
    auto* replace = new QPushButton(QStringLiteral("&Replace"), this);
    replace->setObjectName(QStringLiteral("ButtonReplace"));
    auto* replaceAll = new QPushButton(QStringLiteral("Replace &all"), this);
    replaceAll->setObjectName(QStringLiteral("ButtonReplaceAll"));
    buttons->addWidget(replace);
    buttons->addWidget(replaceAll);
    connect(replace, &QPushButton::clicked, this, [this] {
      if (onReplace) onReplace(false);
    });
    connect(replaceAll, &QPushButton::clicked, this, [this] {
      if (onReplace) onReplace(true);
    });
  }
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  buttons->addWidget(cancel);
  buttons->addStretch();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // finished follows Cancel, Escape and the window's close button alike. A plain hide, as with the
  // main window, emits hidden but does not run onClose.
  connect(this, &QDialog::finished, this, [this] {
    if (onClose) onClose();
  });

  // The search field's handler calls ClearNote, which uses this label unchecked, so the search
  // text must not be set earlier in the constructor.
  labelNote_ = new QLabel(this);
  labelNote_->setObjectName(QStringLiteral("LabelNote"));

  auto* left = new QVBoxLayout;
  left->addLayout(fields);
  left->addLayout(options);
  left->addWidget(direction);
  left->addWidget(labelNote_);
  auto* main = new QHBoxLayout(this);
  // Extra width goes to the fields; the button column keeps its own width, and its stretch holds
  // the buttons at the top.
  main->addLayout(left, 1);
  main->addLayout(buttons);
}

void TFindDialog::Note(const QString& text) {
  labelNote_->setText(text);
  // Also the note's description, which screen readers hear of when it changes.
  labelNote_->setAccessibleDescription(text);
  // A set onNote takes the place of the status bar message. If the parent is null or not a
  // QMainWindow, the cast yields null and the note shows in the dialog alone.
  if (onNote) {
    onNote(text);
  } else if (auto* window = qobject_cast<QMainWindow*>(parentWidget())) {
    constexpr int kNoteMs = 5000;
    window->statusBar()->showMessage(text, kNoteMs);
  }
}

// Clears only the dialog's label: onNote is not told, and a status bar message stays until its
// time is up.
void TFindDialog::ClearNote() {
  labelNote_->clear();
  labelNote_->setAccessibleDescription(QString());
}

QString TFindDialog::NoteText() const { return labelNote_->text(); }

void TFindDialog::FocusFindText() {
  // A hidden dialog must not take the focus, and a search can run without it being open.
  if (!isVisible()) return;
  editFind_->setFocus(Qt::OtherFocusReason);
  activateWindow();
  // A box that just closed hands activation back to its parent window, and the window
  // system may only do that after we return: ask once more when the events have run.
  QTimer::singleShot(0, this, [this] {
    // Checked again because the dialog may have been closed before the timer fired. If it was
    // destroyed, the timer does not call at all, since the dialog is its context.
    if (!isVisible()) return;
    editFind_->setFocus(Qt::OtherFocusReason);
    activateWindow();
  });
}

void TFindDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  emit shown();
}

void TFindDialog::hideEvent(QHideEvent* event) {
  QDialog::hideEvent(event);
  emit hidden();
}

QString TFindDialog::FindText() const { return editFind_->text(); }
void TFindDialog::SetFindText(const QString& text) { editFind_->setText(text); }
bool TFindDialog::CaseSensitive() const { return checkCase_->isChecked(); }
// With the one choice always made, anything but Backward counts as forward.
bool TFindDialog::Forward() const { return !radioBackward_->isChecked(); }

// The field exists because TReplaceDialog's constructor passes true for withReplace; in a plain
// find dialog editReplace_ stays null.
QString TReplaceDialog::ReplaceText() const { return editReplace_->text(); }
void TReplaceDialog::SetReplaceText(const QString& text) { editReplace_->setText(text); }

}  // namespace lockleaf::ui
