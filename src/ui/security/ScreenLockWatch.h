// Follows the desktop's screen lock: the ActiveChanged signal of the screen saver
// service (org.freedesktop.ScreenSaver, and GNOME's org.gnome.ScreenSaver) on the
// session bus. Where Qt's D-Bus module or a session bus is missing it watches nothing.
#pragma once

#include <QObject>

#include <functional>

#if LOCKLEAF_HAVE_QT_DBUS
#include <QDBusConnection>
#endif

namespace lockleaf::ui {

class ScreenLockWatch final : public QObject {
  Q_OBJECT
 public:
  // `locked` runs each time the screen locks. Watches the session bus.
  explicit ScreenLockWatch(std::function<void()> locked, QObject* parent = nullptr);
#if LOCKLEAF_HAVE_QT_DBUS
  // Watches the given bus (tests hand in a private one).
  ScreenLockWatch(const QDBusConnection& bus, std::function<void()> locked, QObject* parent = nullptr);
#endif

  // True when at least one screen saver service's signal is being followed.
  bool Watching() const { return watching_; }

 public slots:
  void ActiveChanged(bool active);

 private:
  std::function<void()> locked_;
  bool watching_ = false;
};

}  // namespace lockleaf::ui
