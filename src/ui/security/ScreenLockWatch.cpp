// See ScreenLockWatch.h.
#include "ui/security/ScreenLockWatch.h"

#include <QString>

namespace lockleaf::ui {

#if LOCKLEAF_HAVE_QT_DBUS
namespace {

// Subscribes to the ActiveChanged signal of two screen saver services and runs the stored callback
// when the signal carries true. The shorter constructor hands the session bus to the one that
// connects. Built without Qt D-Bus, the class just stores the callback and Watching() stays false.
struct ScreenSaverService {
  const char* service;
  const char* path;
};

constexpr ScreenSaverService kServices[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver"},
};

}  // namespace

ScreenLockWatch::ScreenLockWatch(std::function<void()> locked, QObject* parent)
    : ScreenLockWatch(QDBusConnection::sessionBus(), std::move(locked), parent) {}

ScreenLockWatch::ScreenLockWatch(const QDBusConnection& bus, std::function<void()> locked, QObject* parent)
    : QObject(parent), locked_(std::move(locked)) {
  if (!bus.isConnected()) return;
  QDBusConnection connection(bus);
  for (const ScreenSaverService& s : kServices) {
    const QString service = QString::fromLatin1(s.service);
    // The service name doubles as the interface name. The |= keeps one service's success when the
    // other cannot be connected.
    watching_ |= connection.connect(service, QString::fromLatin1(s.path), service, QStringLiteral("ActiveChanged"),
                                    this, SLOT(ActiveChanged(bool)));
  }
}
#else
ScreenLockWatch::ScreenLockWatch(std::function<void()> locked, QObject* parent)
    : QObject(parent), locked_(std::move(locked)) {}
#endif

void ScreenLockWatch::ActiveChanged(bool active) {
  if (active && locked_) locked_();
}

}  // namespace lockleaf::ui
