// See FormGoToLine.h.
#include "ui/document/FormGoToLine.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

TFormGoToLine::TFormGoToLine(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormGoToLine"));
  setWindowTitle(QStringLiteral("Go to line"));

  SpinEditLine = new QSpinBox(this);
  SpinEditLine->setObjectName(QStringLiteral("SpinEditLine"));
  SpinEditLine->setAccessibleName(QStringLiteral("Line number"));
  LabelLine = new QLabel(this);
  LabelLine->setObjectName(QStringLiteral("LabelLine"));
  LabelLine->setBuddy(SpinEditLine);
  auto* fields = new QFormLayout;
  fields->addRow(LabelLine, SpinEditLine);

  // Buttons of our own rather than the box's standard ones: their captions carry the
  // mnemonics, and Enter in the spin box presses Go, the default.
  auto* buttons = new QDialogButtonBox(this);
  BitBtnGo = buttons->addButton(QStringLiteral("&Go"), QDialogButtonBox::AcceptRole);
  BitBtnGo->setObjectName(QStringLiteral("BitBtnGo"));
  BitBtnGo->setDefault(true);
  BitBtnCancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  BitBtnCancel->setObjectName(QStringLiteral("BitBtnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(buttons);
  Prepare(1, 1);
}

void TFormGoToLine::Prepare(int lineCount, int current) {
  const int last = std::max(1, lineCount);
  SpinEditLine->setRange(1, last);
  SpinEditLine->setValue(std::clamp(current, 1, last));
  LabelLine->setText(QStringLiteral("&Line number (1 to %1):").arg(last));
  // The whole number selected: typing replaces it.
  SpinEditLine->selectAll();
  SpinEditLine->setFocus();
}

int TFormGoToLine::Line() const { return SpinEditLine->value(); }

std::optional<int> TFormGoToLine::Ask(Prompt& prompt, QWidget* parent, int lineCount, int current) {
  TFormGoToLine window(parent);
  window.Prepare(lineCount, current);
  if (prompt.ShowModal(window) != QDialog::Accepted) return std::nullopt;
  // A number typed but not yet taken by the spin box (no Enter, no focus change) counts too.
  window.SpinEditLine->interpretText();
  return window.Line();
}

}  // namespace lockleaf::ui
