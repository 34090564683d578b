// The give-message-password window: loads the file named by the main window's open
// dialog with the typed password.
#include "ui/FormGiveMessagePassword.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "store/ProgramState.h"
#include "ui/FormMain.h"
#include "ui/Guard.h"

namespace lockleaf::ui {

// Asks for a message password and passes it to the main window, which loads the file it has
// already recorded as the one to open. The constructor registers the window in ctx_, where the
// main window finds it, and adds a callback that empties the field on request. GO takes a copy of
// the text, empties the field, closes the window and only then loads; Cancel just empties and
// closes.
TFormGiveMessagePassword::TFormGiveMessagePassword(AppContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
  ctx_.FormGiveMessagePassword = this;
  setObjectName(QStringLiteral("FormGiveMessagePassword"));
  setWindowTitle(QStringLiteral("Give message password"));
  setWindowFlag(Qt::Tool);
  resize(600, 82);
  setMinimumSize(350, 80);

  auto* label = new QLabel(QStringLiteral("Message password :"), this);
  label->setObjectName(QStringLiteral("LabelMessagePassword"));
  editPassword_ = new QLineEdit(this);
  editPassword_->setObjectName(QStringLiteral("EditMessagePassword"));
  editPassword_->setEchoMode(QLineEdit::Password);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("BitBtnCancel"));
  auto* go = new QPushButton(QStringLiteral("GO"), this);
  go->setObjectName(QStringLiteral("BitBtnGO"));
  go->setDefault(true);

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(editPassword_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cancel);
  buttons->addStretch();
  buttons->addWidget(go);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(buttons);

  connect(go, &QPushButton::clicked, this, Guarded(ctx_.Ask(), [this] { BitBtnGOClick(); }));
  connect(cancel, &QPushButton::clicked, this, Guarded(ctx_.Ask(), [this] { BitBtnCancelClick(); }));
  // The callback captures this window, so it must not run after the window is destroyed.
  ctx_.clearPasswordFields.push_back([this] { editPassword_->clear(); });
}

void TFormGiveMessagePassword::BitBtnGOClick() {
  std::string password = editPassword_->text().toStdString();
  // The field is emptied and the window closed whatever the load does.
  editPassword_->clear();
  accept();
  // An empty password closes the window without loading anything.
  if (password.empty()) return;
  try {
    ctx_.FormMain->LoadMessageIntoEditor(password);
  } catch (...) {
    // The copy is wiped on the failing path as well, and the exception then goes on to the caller.
    store::WipeText(password);
    throw;
  }
  store::WipeText(password);
}

void TFormGiveMessagePassword::BitBtnCancelClick() {
  // Cleared here too, since the window object stays registered and could otherwise show the old
  // entry when opened again.
  editPassword_->clear();
  reject();
}

}  // namespace lockleaf::ui
