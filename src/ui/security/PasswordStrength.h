// The live strength of a password being typed: a bar and "weak / fair / strong" under
// the field, and the question before a weak password is used.
#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;

namespace lockleaf::ui {

class Prompt;

enum class Strength { None, Weak, Fair, Strong };

// Below kWeakBits a password is weak and asks before it is used. The message and store
// pass phrases are checked by fast digests, so an offline guesser tries billions a
// second: 40 bits fall within hours, 64 bits hold for years.
inline constexpr double kWeakBits = 40.0;
inline constexpr double kStrongBits = 64.0;

Strength RateStrength(double bits, bool empty);
QString StrengthText(Strength strength);  // "weak", "fair", "strong"; empty for None

// True when the password may be used: strong enough, or the user said Yes to
// "This password is weak. Use it anyway?".
bool AcceptPasswordStrength(Prompt& prompt, const QString& password);

class TPasswordStrengthMeter final : public QWidget {
  Q_OBJECT
 public:
  // Follows the field's text from now on.
  TPasswordStrengthMeter(QLineEdit& field, QWidget* parent);

  Strength Current() const { return strength_; }
  QProgressBar* Bar() const { return bar_; }
  QLabel* Label() const { return label_; }

 private:
  void Update(const QString& password);

  QProgressBar* bar_;
  QLabel* label_;
  Strength strength_ = Strength::None;
};

}  // namespace lockleaf::ui
