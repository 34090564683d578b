// Controls and secret handling shared by the key windows.
#include "ui/keys/KeyWidgets.h"

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

#include "crypto/Wipe.h"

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

QLineEdit* PasswordField(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setEchoMode(QLineEdit::Password);
  return edit;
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

void WipeText(QString& text) noexcept {
  // data() detaches a shared copy first, so only this string's own characters are
  // overwritten; a text shared with the field is wiped by emptying the field.
  if (!text.isEmpty() && !text.isDetached()) {
    text = QString();
    return;
  }
  std::fill(text.data(), text.data() + text.size(), QChar(u'\0'));
  text.clear();
}

crypto::SecureString CopySecret(const QLineEdit& field) {
  QString text = field.text();
  QByteArray bytes = text.toUtf8();
  crypto::SecureString secret(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  crypto::SecureWipe(bytes.data(), static_cast<std::size_t>(bytes.size()));
  bytes.clear();
  text = QString();
  return secret;
}

crypto::SecureString TakeSecret(QLineEdit& field) {
  crypto::SecureString secret = CopySecret(field);
  field.clear();
  return secret;
}

}  // namespace lockleaf::ui
