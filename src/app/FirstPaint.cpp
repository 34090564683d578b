// See FirstPaint.h.
#include "app/FirstPaint.h"

#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>

namespace lockleaf::app {

namespace {

// Watches the native window's events; the widget handles the expose after the filter
// has seen it, so the function is queued behind that handling.
class ExposeWatch : public QObject {
 public:
  ExposeWatch(QWidget& widget, std::function<void()> then)
      : QObject(widget.windowHandle()), widget_(&widget), then_(std::move(then)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<QWindow*>(watched);
    if (event->type() == QEvent::Expose && window != nullptr && window->isExposed()) Fire();
    return false;
  }

  void Fire() {
    if (!then_ || widget_.isNull()) return;
    QMetaObject::invokeMethod(
        widget_.data(), [then = std::move(then_)] { then(); }, Qt::QueuedConnection);
    then_ = nullptr;
    deleteLater();
  }

 private:
  QPointer<QWidget> widget_;
  std::function<void()> then_;
};

}  // namespace

void AfterFirstPaint(QWidget& window, std::function<void()> then, std::chrono::milliseconds latest) {
  QWindow* native = window.windowHandle();
  if (native == nullptr || native->isExposed()) {
    // Not shown, nothing to wait for; or some platforms expose the window within show().
    QMetaObject::invokeMethod(&window, std::move(then), Qt::QueuedConnection);
    return;
  }
  auto* watch = new ExposeWatch(window, std::move(then));
  native->installEventFilter(watch);
  if (latest > std::chrono::milliseconds::zero()) QTimer::singleShot(latest, watch, [watch] { watch->Fire(); });
}

}  // namespace lockleaf::app
