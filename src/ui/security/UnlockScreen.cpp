// See UnlockScreen.h.
#include "ui/security/UnlockScreen.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "LockleafConfig.h"
#include "crypto/SecureString.h"
#include "ui/model/KeySession.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

namespace {

// Builds the locked page and passes the typed password to the key session. The button and Enter
// both lead to UnlockClick, which takes the text out of the field, tries it and reports a failure
// through ShowStatus. Reset prepares the page for another use: it empties the field and status and
// decides whether the default password hint is shown. The session is held by reference, so it must
// outlive the screen.
QLabel* CentredLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

TUnlockScreen::TUnlockScreen(KeySession& session, QWidget* parent) : QWidget(parent), session_(session) {
  setObjectName(QStringLiteral("UnlockScreen"));
  setAccessibleName(QStringLiteral("Lockleaf is locked"));
  setAutoFillBackground(true);

  QLabel* title = CentredLabel(QStringLiteral("Lockleaf is locked"), this, "LabelLocked");
  QFont bold = title->font();
  bold.setBold(true);
  // pointSizeF() is -1 for a font sized in pixels, which is then just made bold; a 10 point font
  // becomes 14.
  if (bold.pointSizeF() > 0) bold.setPointSizeF(bold.pointSizeF() * 1.4);
  title->setFont(bold);
  QLabel* prompt = CentredLabel(QStringLiteral("&Program password:"), this, "LabelUnlockPassword");
  prompt->setTextFormat(Qt::AutoText);  // the '&' marks the mnemonic
  field_ = new SecretField(this);
  field_->setObjectName(QStringLiteral("EditUnlockPassword"));
  field_->setMinimumWidth(field_->fontMetrics().averageCharWidth() * 28);
  prompt->setBuddy(field_);
  status_ = CentredLabel(QString(), this, "LabelUnlockStatus");
  status_->setWordWrap(true);  // a store error can be long: the line takes the screen's width
  status_->setHidden(true);
  const QString defaultPassword = QString::fromUtf8(config::DefaultProgramPassword.data(),
                                                    static_cast<qsizetype>(config::DefaultProgramPassword.size()));
  defaultHint_ = CentredLabel(QStringLiteral("Default password : ") + defaultPassword, this, "LabelUnlockDefault");
  defaultHint_->setHidden(true);
  unlock_ = new QPushButton(QStringLiteral("&Unlock"), this);
  unlock_->setObjectName(QStringLiteral("BitBtnUnlock"));
  // Enter already reaches UnlockClick through returnPressed, and the field lets the key travel on.
  // As an automatic default in a dialog, the button could act on the same key again.
  unlock_->setAutoDefault(false);
  // Giving focus to the screen puts the cursor in the password field.
  setFocusProxy(field_);

  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  column->addWidget(title, 0, Qt::AlignHCenter);
  column->addSpacing(title->fontMetrics().height());
  column->addWidget(prompt, 0, Qt::AlignHCenter);
  column->addWidget(field_, 0, Qt::AlignHCenter);
  column->addWidget(status_);
  column->addWidget(defaultHint_, 0, Qt::AlignHCenter);
  column->addWidget(unlock_, 0, Qt::AlignHCenter);
  // With stretches of 1 above and 2 below, a third of the spare height lies over the column.
  column->addStretch(2);

  connect(unlock_, &QPushButton::clicked, this, [this] { UnlockClick(); });
  connect(field_, &SecretField::returnPressed, this, [this] { UnlockClick(); });
}

void TUnlockScreen::Reset() {
  field_->Clear();
  ShowStatus(QString());
  bool opensWithDefault = false;
  try {
    // Tries the default password on the store; the hint stays visible only if it opens, so it
    // disappears once another password is set.
    opensWithDefault = session_.OpensStore(crypto::SecureString(config::DefaultProgramPassword));
  } catch (const std::exception&) {
    opensWithDefault = false;  // an unreadable store is said when the user tries
  }
  defaultHint_->setHidden(!opensWithDefault);
}

void TUnlockScreen::UnlockClick() {
  // Take() empties the field whatever the outcome, so a retry starts from nothing, and the
  // password is then moved on to the session.
  crypto::SecureString password = field_->Take();
  bool opened = false;
  try {
    opened = session_.Unlock(std::move(password));
  } catch (const std::exception& e) {
    // Without a readable store no password can be checked: the document stays covered
    // until the store is back.
    ShowStatus(QStringLiteral("The key store cannot be read: ") + QString::fromUtf8(e.what()));
    field_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // A wrong password is an ordinary false result, kept apart from the exception above, which means
  // the store could not be read.
  if (!opened) {
    ShowStatus(QString::fromLatin1(kUnlockWrongPassword));
    field_->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Success only clears the status here; this method does not hide the screen.
  ShowStatus(QString());
}

void TUnlockScreen::ShowStatus(const QString& text) {
  status_->setText(text);
  // An empty text hides the line, so a cleared status takes no room in the column.
  status_->setHidden(text.isEmpty());
  // Screen readers hear the new status at once, as the password gate's line.
  if (status_->accessibleDescription() != text) {
    status_->setAccessibleDescription(text);
    QAccessibleEvent changed(status_, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&changed);
  }
}

}  // namespace lockleaf::ui
