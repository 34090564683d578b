// What the key windows build their controls from; their password fields are
// secret fields, which keep the typed text in secure memory only.
#pragma once

#include <QString>

#include <string>
#include <string_view>


class QLabel;
class QPushButton;
class QWidget;

namespace lockleaf::ui {

class SecretField;

QLabel* NamedLabel(const QString& text, QWidget* parent, const char* name);
QLabel* RedInfo(QWidget* parent, const char* name);
SecretField* PasswordField(QWidget* parent, const char* name);
QPushButton* Button(const QString& caption, QWidget* parent, const char* name);

QString FromUtf8(std::string_view text);
// For texts that are no secret (names, paths).
std::string Utf8(const QString& text);


}  // namespace lockleaf::ui
