// What the key windows build their controls from, and how a secret leaves a
// password field: once, straight into secure memory, the field emptied.
#pragma once

#include <QString>

#include <string>
#include <string_view>

#include "crypto/SecureString.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace lockleaf::ui {

QLabel* NamedLabel(const QString& text, QWidget* parent, const char* name);
QLabel* RedInfo(QWidget* parent, const char* name);
QLineEdit* PasswordField(QWidget* parent, const char* name);
QPushButton* Button(const QString& caption, QWidget* parent, const char* name);

QString FromUtf8(std::string_view text);
// For texts that are no secret (names, paths).
std::string Utf8(const QString& text);

// The field's text as UTF-8 in secure memory; the conversions on the way are
// wiped. The field keeps its text (a wrong program password stays for correction).
crypto::SecureString CopySecret(const QLineEdit& field);
// The same, and the field is emptied: a secret is taken once, when the user confirms.
crypto::SecureString TakeSecret(QLineEdit& field);

// Overwrites the characters of a QString that no one else shares, then empties it.
void WipeText(QString& text) noexcept;

}  // namespace lockleaf::ui
