// See EditorZoom.h.
#include "ui/document/EditorZoom.h"

#include <QPlainTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace lockleaf::ui {

namespace {

// A wheel's notch as Qt reports it; touchpads send parts of it.
constexpr int kWheelStepAngle = 120;
constexpr double kStepFactor = 1.1;

}  // namespace

EditorZoom::EditorZoom(QPlainTextEdit& editor) : QObject(&editor), editor_(editor), base_(editor.font()) {
  // The wheel reaches the viewport first; the editor itself zooms only when read-only.
  editor_.viewport()->installEventFilter(this);
}

void EditorZoom::SetBaseFont(const QFont& font) {
  base_ = font;
  editor_.setFont(Scaled(base_, steps_));
}

void EditorZoom::SetSteps(int steps) {
  steps_ = std::clamp(steps, kMinSteps, kMaxSteps);
  editor_.setFont(Scaled(base_, steps_));
}

QFont EditorZoom::Scaled(const QFont& base, int steps) {
  QFont font = base;
  if (steps == 0) return font;
  const double factor = std::pow(kStepFactor, steps);
  if (base.pointSizeF() > 0) {
    // Half points: a step never rounds back onto the size it left.
    const double size = std::round(base.pointSizeF() * factor * 2.0) / 2.0;
    font.setPointSizeF(std::max(size, std::min(kMinPointSize, base.pointSizeF())));
  } else if (base.pixelSize() > 0) {
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(base.pixelSize() * factor))));
  }
  return font;
}

bool EditorZoom::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || watched != editor_.viewport()) return QObject::eventFilter(watched, event);
  auto* wheel = static_cast<QWheelEvent*>(event);
  if (!(wheel->modifiers() & Qt::ControlModifier)) {
    wheelAngle_ = 0;
    return false;
  }
  wheelAngle_ += wheel->angleDelta().y();
  const int steps = wheelAngle_ / kWheelStepAngle;
  wheelAngle_ -= steps * kWheelStepAngle;
  if (steps != 0) SetSteps(steps_ + steps);
  wheel->accept();
  return true;
}

}  // namespace lockleaf::ui
