// How the secret field shows itself to assistive technology: an editable password text
// with a name (its own or its buddy label's), a length and a cursor, and placeholders
// wherever a screen reader asks for the text.
#pragma once

#include <QAccessibleWidget>

namespace lockleaf::ui {

class SecretField;

class SecretFieldAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit SecretFieldAccessible(SecretField* field);

  QAccessible::State state() const override;
  QString text(QAccessible::Text t) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  // QAccessibleTextInterface; no selection exists.
  void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint& point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int* startOffset, int* endOffset) const override;

 private:
  SecretField* Field() const;
  QChar Mask() const;
};

// Registers the interface for every secret field (once per process).
void InstallSecretFieldAccessibility();

}  // namespace lockleaf::ui
