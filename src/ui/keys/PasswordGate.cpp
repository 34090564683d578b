// The program password panel.
#include "ui/keys/PasswordGate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "LockleafConfig.h"
#include "ui/keys/KeyWidgets.h"
#include "ui/model/KeySession.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

namespace {

QLabel* WhiteLabel(const QString& text, QWidget* parent, const char* name) {
  QLabel* label = NamedLabel(text, parent, name);
  label->setStyleSheet(QStringLiteral("color: white;"));
  return label;
}

}  // namespace

TPanelGate::TPanelGate(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("PanelGate"));
  setAutoFillBackground(true);
  QPalette blue = palette();
  blue.setColor(QPalette::Window, QColor(0, 0, 255));
  setPalette(blue);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  LabelPassword = WhiteLabel(QStringLiteral("Program password :"), this, "LabelPassword");
  EditPassword = PasswordField(this, "EditPassword");
  LabelDefPassword1 = WhiteLabel(QStringLiteral("Default password : "), this, "LabelDefPassword1");
  LabelDefaultCaption1 = WhiteLabel(FromUtf8(config::DefaultProgramPassword), this, "LabelDefaultCaption1");
  QFont bold = LabelDefaultCaption1->font();
  bold.setBold(true);
  LabelDefaultCaption1->setFont(bold);
  BitBtnActivate = Button(QStringLiteral("Activate"), this, "BitBtnActivate");

  auto* column = new QVBoxLayout(this);
  column->addStretch(1);
  column->addWidget(LabelPassword, 0, Qt::AlignHCenter);
  EditPassword->setFixedWidth(220);
  column->addWidget(EditPassword, 0, Qt::AlignHCenter);
  auto* defaults = new QHBoxLayout;
  defaults->addStretch(1);
  defaults->addWidget(LabelDefPassword1);
  defaults->addWidget(LabelDefaultCaption1);
  defaults->addStretch(1);
  column->addLayout(defaults);
  column->addWidget(BitBtnActivate, 0, Qt::AlignHCenter);
  column->addStretch(1);
}

void TPanelGate::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  EditPassword->setFocus(Qt::OtherFocusReason);
}

bool ActivateGate(KeySession& session, TPanelGate& gate) {
  // A copy in secure memory: a wrong password stays in the field for correction.
  if (!session.Unlock(crypto::SecureString(gate.EditPassword->View()))) return false;
  gate.EditPassword->Clear();
  return true;
}

}  // namespace lockleaf::ui
