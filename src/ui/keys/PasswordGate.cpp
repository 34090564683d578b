// The program password panel.
#include "ui/keys/PasswordGate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#include "LockleafConfig.h"
#include "ui/keys/KeyWidgets.h"
#include "ui/model/KeySession.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

namespace {

// Lays out the password panel and links it to the key session. The panel class only holds the
// controls and shows or hides its messages; the two free functions do the work with the session.
// ShowGateDefault decides whether the default password is displayed, by trying it on the store.
// ActivateGate unlocks with the typed text and either clears the field or shows the wrong-password
// message, which goes away at the next edit.
QLabel* WhiteLabel(const QString& text, QWidget* parent, const char* name) {
  QLabel* label = NamedLabel(text, parent, name);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignHCenter);
  return label;
}

}  // namespace

TPanelGate::TPanelGate(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("PanelGate"));
  // Without this the frame would not paint its Window colour, and the white label texts, which
  // come from the palette below, could vanish on a light theme.
  setAutoFillBackground(true);
  // The panel's own colours: white on blue, whatever the theme.
  QPalette blue = palette();
  blue.setColor(QPalette::Window, QColor(0, 0, 255));
  blue.setColor(QPalette::WindowText, Qt::white);
  setPalette(blue);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  LabelPassword = WhiteLabel(QStringLiteral("Program password :"), this, "LabelPassword");
  EditPassword = PasswordField(this, "EditPassword");
  LabelDefPassword1 = WhiteLabel(QStringLiteral("Default password : "), this, "LabelDefPassword1");
  LabelDefaultCaption1 = WhiteLabel(FromUtf8(config::DefaultProgramPassword), this, "LabelDefaultCaption1");
  QFont bold = LabelDefaultCaption1->font();
  bold.setBold(true);
  LabelDefaultCaption1->setFont(bold);
  BitBtnActivate = Button(QStringLiteral("&Activate"), this, "BitBtnActivate");
  // The buddy ties the caption to the field, so that accessibility tools can name the field by it.
  LabelPassword->setBuddy(EditPassword);
  LabelWrongPassword = WhiteLabel(QString(), this, "LabelWrongPassword");
  LabelWrongPassword->setHidden(true);
  connect(EditPassword, &SecretField::edited, this, [this] { SetWrongPasswordShown(false); });

  auto* column = new QVBoxLayout(this);
  // Equal stretches here and at the end keep the controls vertically centred however tall the
  // window is.
  column->addStretch(1);
  column->addWidget(LabelPassword, 0, Qt::AlignHCenter);
  KeepCharsWide(EditPassword, 24);
  column->addWidget(EditPassword, 0, Qt::AlignHCenter);
  column->addWidget(LabelWrongPassword, 0, Qt::AlignHCenter);
  auto* defaults = new QHBoxLayout;
  defaults->addStretch(1);
  defaults->addWidget(LabelDefPassword1);
  defaults->addWidget(LabelDefaultCaption1);
  defaults->addStretch(1);
  column->addLayout(defaults);
  column->addWidget(BitBtnActivate, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

void TPanelGate::SetDefaultShown(bool shown) {
  LabelDefPassword1->setHidden(!shown);
  LabelDefaultCaption1->setHidden(!shown);
}

void TPanelGate::SetWrongPasswordShown(bool shown) {
  // Hidden, it still says nothing; shown, screen readers hear it at once.
  ShowStatus(LabelWrongPassword, shown ? QStringLiteral("Wrong password") : QString());
  LabelWrongPassword->setHidden(!shown);
}

// Runs whenever the panel appears, at an opening as well as after a lock, so that typing can start
// without a click.
void TPanelGate::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  EditPassword->setFocus(Qt::OtherFocusReason);
}

void ShowGateDefault(const KeySession& session, TPanelGate& gate) {
  bool opens = false;
  try {
    // Only a trial of the password: the session is const here, and opening it is left to
    // ActivateGate.
    opens = session.OpensStore(crypto::SecureString(config::DefaultProgramPassword));
  } catch (const std::exception&) {
    opens = false;  // an unreadable store is reported by Activate
  }
  gate.SetDefaultShown(opens);
}

// Returns whether the friends may be shown. Nothing is caught here, so an exception from Unlock
// passes to the caller and the panel stays up.
bool ActivateGate(KeySession& session, TPanelGate& gate) {
  // A copy in secure memory: a wrong password stays in the field for correction.
  if (!session.Unlock(crypto::SecureString(gate.EditPassword->View()))) {
    gate.SetWrongPasswordShown(true);
    return false;
  }
  // Once the session is open the field is emptied, so that the next showing of the panel does not
  // start with the password filled in.
  gate.EditPassword->Clear();
  gate.SetWrongPasswordShown(false);
  return true;
}

}  // namespace lockleaf::ui
