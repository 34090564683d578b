// See PasswordStrength.h.
#include "ui/security/PasswordStrength.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

#include <algorithm>
#include <cmath>

#include "crypto/Wipe.h"
#include "ui/security/PasswordEntropy.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {

namespace {

// The bar is full from this many bits on.
constexpr double kFullBarBits = 100.0;

double Bits(const QString& password) {
  QByteArray utf8 = password.toUtf8();
  const double bits = PasswordEntropyBits(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  crypto::SecureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return bits;
}

}  // namespace

Strength RateStrength(double bits, bool empty) {
  if (empty) return Strength::None;
  if (bits < kWeakBits) return Strength::Weak;
  if (bits < kStrongBits) return Strength::Fair;
  return Strength::Strong;
}

QString StrengthText(Strength strength) {
  switch (strength) {
    case Strength::Weak:
      return QStringLiteral("weak");
    case Strength::Fair:
      return QStringLiteral("fair");
    case Strength::Strong:
      return QStringLiteral("strong");
    case Strength::None:
      break;
  }
  return {};
}

bool AcceptPasswordStrength(Prompt& prompt, const QString& password) {
  if (RateStrength(Bits(password), password.isEmpty()) != Strength::Weak) return true;
  return prompt.Ask(QStringLiteral("Weak password"), QStringLiteral("This password is weak. Use it anyway?"));
}

TPasswordStrengthMeter::TPasswordStrengthMeter(QLineEdit& field, QWidget* parent) : QWidget(parent) {
  setObjectName(field.objectName() + QStringLiteral("Strength"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBarStrength"));
  bar_->setRange(0, static_cast<int>(kFullBarBits));
  bar_->setTextVisible(false);
  bar_->setFixedHeight(8);
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("LabelStrength"));
  label_->setMinimumWidth(label_->fontMetrics().horizontalAdvance(QStringLiteral("strong")) + 4);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(bar_, 1);
  row->addWidget(label_);
  connect(&field, &QLineEdit::textChanged, this, [this](const QString& text) { Update(text); });
  Update(field.text());
}

void TPasswordStrengthMeter::Update(const QString& password) {
  const double bits = password.isEmpty() ? 0.0 : Bits(password);
  const Strength strength = RateStrength(bits, password.isEmpty());
  bar_->setValue(static_cast<int>(std::lround(std::min(bits, kFullBarBits))));
  if (strength == strength_ && !label_->text().isEmpty()) return;
  strength_ = strength;
  // Red, amber, green, as the words say.
  static const char* const kColours[] = {"palette(mid)", "#c62828", "#ef8f00", "#2e7d32"};
  bar_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }")
                          .arg(QString::fromLatin1(kColours[static_cast<int>(strength_)])));
  label_->setText(StrengthText(strength_));
}

}  // namespace lockleaf::ui
