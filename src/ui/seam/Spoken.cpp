// See Spoken.h.
#include "ui/seam/Spoken.h"

#include <QAccessible>
#include <QWidget>

namespace lockleaf::ui {

// Sets a widget's accessible description or name and then sends the matching accessibility event;
// the text is set first because a screen reader may ask for it as soon as the event arrives.
void SpeakDescription(QWidget* widget, const QString& text) {
  if (widget->accessibleDescription() == text) return;
  widget->setAccessibleDescription(text);
  QAccessibleEvent changed(widget, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&changed);
}

void SpeakName(QWidget* widget, const QString& text) {
  if (widget->accessibleName() == text) return;
  widget->setAccessibleName(text);
  QAccessibleEvent changed(widget, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&changed);
}

}  // namespace lockleaf::ui
