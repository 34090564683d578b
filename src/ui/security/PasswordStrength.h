// The live strength of a password being typed: a bar and "weak / fair / strong" under
// the field, and the question before a weak password is used.
#pragma once

#include <QString>
#include <QWidget>

#include <string_view>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace lockleaf::ui {

class Prompt;
class SecretField;

// An empty password is weak: there is no strength to show before one is typed, and
// nothing may be written with it anyway.
enum class Strength { Weak, Fair, Strong };

// Below kWeakBits a password is weak and asks before it is used. The message and store
// pass phrases are checked by fast digests, so an offline guesser tries billions a
// second: 40 bits fall within hours, 64 bits hold for years.
inline constexpr double kWeakBits = 40.0;
inline constexpr double kStrongBits = 64.0;

Strength RateStrength(double bits);
QString StrengthText(Strength strength);  // "weak", "fair", "strong"

// True when the password (UTF-8) may be used: strong enough, or the user said Yes to
// "This password is weak. Use it anyway?".
bool AcceptPasswordStrength(Prompt& prompt, std::string_view password);
// The same for a line edit's text, until every password window has secret fields.
bool AcceptPasswordStrength(Prompt& prompt, const QString& password);

class TPasswordStrengthMeter final : public QWidget {
  Q_OBJECT
 public:
  // Follows the field's text from now on; a secret field is read through its view,
  // without a copy outside secure memory.
  TPasswordStrengthMeter(SecretField& field, QWidget* parent);
  TPasswordStrengthMeter(QLineEdit& field, QWidget* parent);

  Strength Current() const { return strength_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* Label() const { return label_; }

 private:
  void Build(const QString& fieldName);
  void Update(std::string_view password);

  QProgressBar* bar_;
  QLabel* label_;
  Strength strength_ = Strength::Weak;
};

}  // namespace lockleaf::ui
