// Controls shared by the key windows.
#include "ui/keys/KeyWidgets.h"

#include <QByteArray>
#include <QLabel>
#include <QPushButton>


#include "ui/security/SecretField.h"

namespace lockleaf::ui {

QLabel* NamedLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QLabel* RedInfo(QWidget* parent, const char* name) {
  QLabel* label = NamedLabel(QString(), parent, name);
  label->setStyleSheet(QStringLiteral("color: red;"));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

SecretField* PasswordField(QWidget* parent, const char* name) {
  auto* field = new SecretField(parent);
  field->setObjectName(QString::fromLatin1(name));
  return field;
}

QPushButton* Button(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace lockleaf::ui
