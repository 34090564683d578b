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
#include "ui/security/SecretField.h"

namespace lockleaf::ui {

namespace {

// The bar is full from this many bits on.
constexpr double kFullBarBits = 100.0;

// A line edit's text, through a UTF-8 copy that is wiped.
template <class Use>
auto WithUtf8(const QString& text, Use use) {
  QByteArray utf8 = text.toUtf8();
  // The result is held across the wipe, so the callback has to return a value, and it must not
  // keep the view, whose bytes are about to be overwritten.
  const auto result = use(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
  crypto::SecureWipe(utf8.data(), static_cast<std::size_t>(utf8.size()));
  return result;
}

}  // namespace

// Each limit belongs to the higher rating: 39.9 bits is weak, 40 is fair, 63.9 is still fair and
// 64 is strong.
Strength RateStrength(double bits) {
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
  }
  return {};
}

bool AcceptPasswordStrength(Prompt& prompt, std::string_view password) {
  // Fair is enough to pass without a question. An empty password has 0 bits and would be asked
  // about, so a caller that does not accept one must refuse it beforehand.
  if (RateStrength(PasswordEntropyBits(password)) != Strength::Weak) return true;
  return prompt.Ask(QStringLiteral("Weak password"), QStringLiteral("This password is weak. Use it anyway?"));
}

bool AcceptPasswordStrength(Prompt& prompt, const QString& password) {
  // True for fair as well as strong; only a weak password goes on to the question.
  const bool strong =
      WithUtf8(password, [](std::string_view utf8) { return RateStrength(PasswordEntropyBits(utf8)) != Strength::Weak; });
  // The empty view rates as weak, so the other overload goes straight to its question without
  // needing the password again.
  return strong || AcceptPasswordStrength(prompt, std::string_view());
}

TPasswordStrengthMeter::TPasswordStrengthMeter(SecretField& field, QWidget* parent) : QWidget(parent) {
  // The field must already have its object name, as the meter's name is made from it.
  Build(field.objectName());
  connect(&field, &SecretField::edited, this, [this, &field] { Update(field.View()); });
  // Shows the rating of what the field holds now, without waiting for the first edit.
  Update(field.View());
}

TPasswordStrengthMeter::TPasswordStrengthMeter(QLineEdit& field, QWidget* parent) : QWidget(parent) {
  Build(field.objectName());
  connect(&field, &QLineEdit::textChanged, this, [this](const QString& text) {
    WithUtf8(text, [this](std::string_view utf8) {
      Update(utf8);
      // Only there because WithUtf8 needs a result to return.
      return true;
    });
  });
  Update({});
}

void TPasswordStrengthMeter::Build(const QString& fieldName) {
  setObjectName(fieldName + QStringLiteral("Strength"));
  bar_ = new QProgressBar(this);
  bar_->setObjectName(QStringLiteral("ProgressBarStrength"));
  bar_->setRange(0, static_cast<int>(kFullBarBits));
  bar_->setTextVisible(false);
  bar_->setFixedHeight(8);
  // Heard with the bar: what it measures, and the word it shows (kept current in Update).
  bar_->setAccessibleName(QStringLiteral("Password strength"));
  label_ = new QLabel(this);
  label_->setObjectName(QStringLiteral("LabelStrength"));
  // Room for the word "strong" is reserved from the start, so the bar beside it keeps its length
  // when the rating changes.
  label_->setMinimumWidth(label_->fontMetrics().horizontalAdvance(QStringLiteral("strong")) + 4);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(bar_, 1);
  row->addWidget(label_);
}

void TPasswordStrengthMeter::Update(std::string_view password) {
  const double bits = PasswordEntropyBits(password);
  const Strength strength = RateStrength(bits);
  // Capped, then rounded: 37.6 bits shows as 38, and 130 bits as a full bar of 100.
  bar_->setValue(static_cast<int>(std::lround(std::min(bits, kFullBarBits))));
  // The bar moves with each edit, but colour and word change only with the rating. The empty label
  // lets the first call through, since strength_ already starts as Weak.
  if (strength == strength_ && !label_->text().isEmpty()) return;
  strength_ = strength;
  // Red, amber, green, as the words say.
  static const char* const kColours[] = {"#c62828", "#ef8f00", "#2e7d32"};
  // The colour is picked by the enum's numeric value, so the table must keep the order Weak, Fair,
  // Strong.
  bar_->setStyleSheet(QStringLiteral("QProgressBar::chunk { background: %1; }")
                          .arg(QString::fromLatin1(kColours[static_cast<int>(strength_)])));
  label_->setText(StrengthText(strength_));
  bar_->setAccessibleDescription(label_->text());  // Qt tells screen readers of the change
}

}  // namespace lockleaf::ui
