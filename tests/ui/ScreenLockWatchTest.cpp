// The screen lock followed over D-Bus: a private bus daemon stands in for the session
// bus, and a second connection plays the desktop's screen saver.
#if LOCKLEAF_HAVE_QT_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "ui/security/ScreenLockWatch.h"

namespace lockleaf::ui {
namespace {

// Starts a dbus-daemon for each fixture test, reads the address it prints and opens named
// connections to it. The signal test hands one connection to ScreenLockWatch and sends
// ActiveChanged on another, so every signal passes through the daemon before the watch can run its
// callback. Connect needs the address SetUp stored, and it records each name so that TearDown can
// drop the connections before the daemon is killed. The last test uses a connection name that was
// never opened and needs no daemon.
class PrivateBus : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
    ASSERT_TRUE(bus_.waitForStarted(5000));
    // A started process has not necessarily printed anything yet; without waiting for a full line,
    // readLine could return an empty address.
    ASSERT_TRUE(QTest::qWaitFor([this] { return bus_.canReadLine(); }, 5000));
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
  }
  void TearDown() override {
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (bus_.state() != QProcess::NotRunning) {
      bus_.kill();
      bus_.waitForFinished(5000);
    }
  }
  QDBusConnection Connect(const QString& name) {
    // Qt keeps a named connection in a process-wide table until disconnectFromBus, so an
    // unrecorded name would outlive its daemon.
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
  }

  QProcess bus_;
  QString address_;
  QStringList names_;
};

TEST_F(PrivateBus, ScreenSaverActivationLocksAndOtherSignalsDoNot) {
  int locks = 0;
  ScreenLockWatch watch(Connect(QStringLiteral("watcher")), [&] { ++locks; });
  EXPECT_TRUE(watch.Watching());

  QDBusConnection desktop = Connect(QStringLiteral("desktop"));
  ASSERT_TRUE(desktop.isConnected());
  ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
  auto emitActive = [&](const char* path, const char* interface, bool active) {
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface),
                                                     QStringLiteral("ActiveChanged"));
    signal << active;
    ASSERT_TRUE(desktop.send(signal));
  };

  emitActive("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", false);  // unlocked: nothing
  emitActive("/org/other/Thing", "org.other.Thing", true);                             // not the screen saver
  emitActive("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", true);
  // The wait runs the event loop, which delivers the signals; it ends at the first lock or after
  // five seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return locks > 0; }, 5000));
  // One sender's signals arrive in order: the first two were handled before the lock.
  EXPECT_EQ(locks, 1);
}

TEST(ScreenLockWatchWithoutBus, WatchesNothing) {
  int locks = 0;
  ScreenLockWatch watch(QDBusConnection(QStringLiteral("never-connected")), [&] { ++locks; });
  EXPECT_FALSE(watch.Watching());
}

}  // namespace
}  // namespace lockleaf::ui
#endif
