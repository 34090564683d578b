// Controls shared by the key windows.
#include "ui/keys/KeyWidgets.h"

#include <QByteArray>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include <algorithm>

#include "ui/security/SecretField.h"

namespace lockleaf::ui {

namespace {

// A warning label: its text colour is chosen anew whenever its palette changes, so
// that a dark theme chosen while the program runs keeps it readable.
class WarningLabel final : public QLabel {
 public:
  explicit WarningLabel(QWidget* parent) : QLabel(parent) { Recolour(); }

 protected:
  void changeEvent(QEvent* event) override {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) Recolour();
  }

 private:
  void Recolour() {
    const QColor wanted = WarningColor(palette());
    if (palette().color(QPalette::WindowText) == wanted) return;  // our own change coming back
    QPalette own = palette();
    own.setColor(QPalette::WindowText, wanted);
    setPalette(own);
  }
};

// Sets the minimum width of the watched field from its font, now and on every font change.
class CharsWide final : public QObject {
 public:
  CharsWide(QWidget* field, int chars) : QObject(field), field_(field), chars_(chars) {
    field->installEventFilter(this);
    Apply();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == field_ && event->type() == QEvent::FontChange) Apply();
    return false;
  }

 private:
  void Apply() {
    const QFontMetrics metrics = field_->fontMetrics();
    // Room for the frame and the text margins beside the characters themselves.
    field_->setMinimumWidth(metrics.averageCharWidth() * chars_ + metrics.height());
  }

  QWidget* field_;
  int chars_;
};

}  // namespace

QColor WarningColor(const QPalette& palette) {
  const bool darkWindow = palette.color(QPalette::Window).lightnessF() < 0.5;
  return darkWindow ? QColor(255, 128, 128) : QColor(176, 0, 0);
}

QLabel* NamedLabel(const QString& text, QWidget* parent, const char* name) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

QLabel* RedInfo(QWidget* parent, const char* name) {
  auto* label = new WarningLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

SecretField* PasswordField(QWidget* parent, const char* name) {
  auto* field = new SecretField(parent);
  field->setObjectName(QString::fromLatin1(name));
  KeepCharsWide(field, 16);
  return field;
}

QPushButton* Button(const QString& caption, QWidget* parent, const char* name) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

void KeepCharsWide(QWidget* field, int chars) { new CharsWide(field, chars); }

void AnnounceDescription(QWidget* widget, const QString& text) {
  if (widget->accessibleDescription() == text) return;
  widget->setAccessibleDescription(text);  // which tells screen readers of the change itself
}

void ShowStatus(QLabel* label, const QString& text) {
  label->setText(text);
  AnnounceDescription(label, text);
}

void GrowToContents(QWidget* window) {
  // Hints cached while parts were hidden (or in another font) are stale.
  for (QScrollArea* area : window->findChildren<QScrollArea*>()) area->updateGeometry();
  for (QLayout* layout : window->findChildren<QLayout*>()) layout->invalidate();
  if (window->layout() != nullptr) window->layout()->activate();
  QSize wanted = window->sizeHint().expandedTo(window->minimumSizeHint());
  if (const QScreen* shown = window->screen()) wanted = wanted.boundedTo(shown->availableGeometry().size());
  window->resize(window->size().expandedTo(wanted));
}

FittingScrollArea::FittingScrollArea(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
}

QSize FittingScrollArea::sizeHint() const {
  QSize wanted = widget() != nullptr ? widget()->sizeHint() : QSize(0, 0);
  const int frame = 2 * frameWidth();
  wanted += QSize(frame, frame);
  const QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
  if (shown == nullptr) return wanted;
  // Leave room for the window frame and the buttons below; the content scrolls.
  const QSize room = shown->availableGeometry().size() - QSize(48, 120);
  if (wanted.height() > room.height()) wanted.rwidth() += verticalScrollBar()->sizeHint().width();
  return wanted.boundedTo(room);
}

QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace lockleaf::ui
