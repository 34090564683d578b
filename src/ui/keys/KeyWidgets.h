// What the key windows build their controls from; their password fields are
// secret fields, which keep the typed text in secure memory only.
#pragma once

#include <QColor>
#include <QScrollArea>
#include <QString>

#include <string>
#include <string_view>

class QLabel;
class QPalette;
class QPushButton;
class QWidget;

namespace lockleaf::ui {

class SecretField;

QLabel* NamedLabel(const QString& text, QWidget* parent, const char* name);
// A word-wrapped warning text in a red that stays readable on the palette's window
// colour, light or dark; it follows palette changes.
QLabel* RedInfo(QWidget* parent, const char* name);
SecretField* PasswordField(QWidget* parent, const char* name);
QPushButton* Button(const QString& caption, QWidget* parent, const char* name);

// The red of the warning texts for a palette: dark on a light window, light on a dark one.
QColor WarningColor(const QPalette& palette);

// Keeps the field at least `chars` average characters wide in its current font,
// whatever font it gets later.
void KeepCharsWide(QWidget* field, int chars);

// A label's text that changes while the window is open (a status): it is also the
// label's accessible description, and screen readers are told of the change.
void ShowStatus(QLabel* label, const QString& text);
// Tells screen readers that the widget's description changed to `text`.
void AnnounceDescription(QWidget* widget, const QString& text);

// Makes the window as big as its shown contents ask for, within the screen; it
// never shrinks a window the user made bigger.
void GrowToContents(QWidget* window);

// A scroll area that asks for all of its content's size, but never more than the
// screen has room for; a smaller window scrolls its content instead of clipping it.
class FittingScrollArea final : public QScrollArea {
 public:
  explicit FittingScrollArea(QWidget* parent = nullptr);
  QSize sizeHint() const override;
};

QString FromUtf8(std::string_view text);
// For texts that are no secret (names, paths).
std::string Utf8(const QString& text);

}  // namespace lockleaf::ui
