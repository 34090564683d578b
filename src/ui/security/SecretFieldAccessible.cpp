// See SecretFieldAccessible.h.
#include "ui/security/SecretFieldAccessible.h"

#include <QFontMetrics>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

#include "ui/security/SecretField.h"
#include "ui/security/SecretText.h"

namespace lockleaf::ui {

namespace {

// Presents the secret field to assistive technology without giving out its characters.
// MakeInterface, registered once as a factory, builds a SecretFieldAccessible when the class name
// matches and otherwise returns null, which leaves the object to other factories. Text requests
// are answered with mask characters, one per code point. Offsets in this interface are code point
// indexes, which ByteOffset turns into the field's byte offsets. Geometry comes from the field's
// private layout methods, open to this class as a friend.
QAccessibleInterface* MakeInterface(const QString& className, QObject* object) {
  if (className == QLatin1String(SecretField::staticMetaObject.className()) && object != nullptr &&
      object->isWidgetType()) {
    return new SecretFieldAccessible(static_cast<SecretField*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallSecretFieldAccessibility() {
  // The initialiser of a local static runs once, so the factory is registered a single time
  // however many fields are built.
  static const bool installed = [] {
    QAccessible::installFactory(MakeInterface);
    return true;
  }();
  (void)installed;
}

SecretFieldAccessible::SecretFieldAccessible(SecretField* field)
    : QAccessibleWidget(field, QAccessible::EditableText) {}

SecretField* SecretFieldAccessible::Field() const { return static_cast<SecretField*>(widget()); }

QChar SecretFieldAccessible::Mask() const {
  QStyleOptionFrame panel;
  Field()->InitPanel(panel);
  return QChar(Field()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &panel, Field()));
}

QAccessible::State SecretFieldAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.passwordEdit = true;
  s.editable = true;
  s.selectableText = false;
  return s;
}

QString SecretFieldAccessible::text(QAccessible::Text t) const {
  // The value shows how many code points were typed but not which; other kinds of text, such as
  // the name, come from the base class.
  if (t == QAccessible::Value) return QString(Field()->Length(), Mask());
  return QAccessibleWidget::text(t);
}

void* SecretFieldAccessible::interface_cast(QAccessible::InterfaceType type) {
  // Without this answer a client would not find the text interface, and length, cursor and offsets
  // could not be queried.
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

void SecretFieldAccessible::selection(int, int* startOffset, int* endOffset) const {
  *startOffset = 0;
  *endOffset = 0;
}

int SecretFieldAccessible::selectionCount() const { return 0; }
void SecretFieldAccessible::addSelection(int, int) {}
void SecretFieldAccessible::removeSelection(int) {}
void SecretFieldAccessible::setSelection(int, int, int) {}

int SecretFieldAccessible::cursorPosition() const { return Field()->CursorIndex(); }

void SecretFieldAccessible::setCursorPosition(int position) {
  // A negative position becomes 0, and ByteOffset stops at the end for one that is too large, so
  // MoveCursor gets a valid boundary.
  Field()->MoveCursor(secret_text::ByteOffset(Field()->View(), std::max(position, 0)));
}

QString SecretFieldAccessible::text(int startOffset, int endOffset) const {
  const int n = Field()->Length();
  const int from = std::clamp(startOffset, 0, n);
  // Clamping to from makes a reversed range empty. With five code points, (3, 99) gives two masks
  // and (4, 2) gives none.
  const int to = std::clamp(endOffset, from, n);
  return QString(to - from, Mask());
}

int SecretFieldAccessible::characterCount() const { return Field()->Length(); }

QRect SecretFieldAccessible::characterRect(int offset) const {
  const SecretField* f = Field();
  const QRect area = f->TextArea();
  const std::size_t begin = secret_text::ByteOffset(f->View(), offset);
  const std::size_t end = secret_text::ByteOffset(f->View(), offset + 1);
  const int left = area.left() + f->WidthUpTo(begin) - f->scroll_;
  const int right = area.left() + f->WidthUpTo(end) - f->scroll_;
  // At least one pixel wide, so the offset just past the last character still has a rectangle,
  // where begin and end are equal.
  const QRect local(left, area.top(), std::max(right - left, 1), area.height());
  return QRect(f->mapToGlobal(local.topLeft()), local.size());
}

int SecretFieldAccessible::offsetAtPoint(const QPoint& point) const {
  const SecretField* f = Field();
  const int x = f->mapFromGlobal(point).x() - f->TextArea().left() + f->scroll_;
  const int n = f->Length();
  for (int i = 0; i < n; ++i) {
    // Finds the first glyph whose right edge lies beyond x. A point left of the text therefore
    // gives 0, and one past the last glyph gives -1.
    if (x < f->WidthUpTo(secret_text::ByteOffset(f->View(), i + 1))) return i;
  }
  return -1;
}

void SecretFieldAccessible::scrollToSubstring(int, int) {}

QString SecretFieldAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = offset;
  *endOffset = offset;
  return QString();
}

}  // namespace lockleaf::ui
