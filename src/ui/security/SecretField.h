// A password entry that keeps what is typed only in secure memory. Qt's line edit holds
// its text in ordinary strings and an undo history that nothing wipes; this field keeps
// the characters in a crypto::SecureString, draws placeholders, offers no copy, cut,
// drag or undo, wipes on Clear and on destruction, and shows itself to assistive
// technology as a password text (its role and name, never its text).
#pragma once

#include <QWidget>

#include <cstddef>
#include <string_view>

#include "crypto/SecureString.h"

class QStyleOptionFrame;

namespace lockleaf::ui {

class SecretField final : public QWidget {
  Q_OBJECT
 public:
  explicit SecretField(QWidget* parent = nullptr);
  ~SecretField() override;

  // Moves the typed text (UTF-8) out into a secure string and empties the field: a
  // secret is taken once, when the user confirms, and never read from the field again.
  crypto::SecureString Take();
  // The typed text (UTF-8) without a copy, for comparing two fields and for the strength
  // meter; valid until the next edit.
  std::string_view View() const noexcept;
  bool IsEmpty() const noexcept;
  // Code points typed.
  int Length() const noexcept;

  // Puts a text in (a generated password); the argument is the caller's to wipe.
  void SetSecret(std::string_view utf8);
  // Wipes the text.
  void Clear() noexcept;

  // Shows the characters instead of placeholders (a show/hide toggle); drawing them is
  // done glyph by glyph from the secure text.
  void SetRevealed(bool revealed);
  bool IsRevealed() const noexcept;

  void SetPlaceholderText(const QString& text);

 signals:
  // The text changed; it carries no text.
  void edited();
  // Enter or Return.
  void returnPressed();

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 public:
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 private:
  friend class SecretFieldAccessible;

  void InitPanel(QStyleOptionFrame& option) const;
  QRect TextArea() const;
  // Width of the glyphs (or placeholders) drawn for bytes [0, end).
  int WidthUpTo(std::size_t end) const;
  int GlyphWidth(char32_t cp) const;
  int CursorIndex() const noexcept;  // in code points
  void Insert(crypto::SecureString piece);
  void EraseRange(std::size_t from, std::size_t to);
  void MoveCursor(std::size_t to);
  void Changed();

  crypto::SecureString text_;
  std::size_t cursor_ = 0;  // byte offset, on a code point boundary
  int scroll_ = 0;          // pixels of the text scrolled off to the left
  bool revealed_ = false;
  QString placeholder_;
};

}  // namespace lockleaf::ui
