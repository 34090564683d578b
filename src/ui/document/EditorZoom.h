// Zooming the editor: a scale of the view on top of the font the user chose. The chosen
// font (the one the font dialog remembers and settings.ini keeps, and the one printed)
// never changes by zooming; choosing another font keeps the zoom.
#pragma once

#include <QFont>
#include <QObject>

class QPlainTextEdit;

namespace lockleaf::ui {

class EditorZoom final : public QObject {
  Q_OBJECT
 public:
  // Each step scales the font by a tenth; the range keeps the text legible at one end
  // and a few words on the screen at the other.
  static constexpr int kMinSteps = -7;
  static constexpr int kMaxSteps = 15;
  // The smallest size a step out reaches, in points.
  static constexpr double kMinPointSize = 4.0;

  // Follows Ctrl+wheel over the editor; lives as long as the editor (its child).
  explicit EditorZoom(QPlainTextEdit& editor);

  // The font the user chose; the editor shows it at the current zoom.
  void SetBaseFont(const QFont& font);
  const QFont& BaseFont() const { return base_; }

  void In() { SetSteps(steps_ + 1); }
  void Out() { SetSteps(steps_ - 1); }
  void Reset() { SetSteps(0); }
  int Steps() const { return steps_; }

  // The base font at `steps` zoom steps.
  static QFont Scaled(const QFont& base, int steps);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetSteps(int steps);

  QPlainTextEdit& editor_;
  QFont base_;
  int steps_ = 0;
  int wheelAngle_ = 0;  // the part of a wheel turn not yet taken as a step
};

}  // namespace lockleaf::ui
