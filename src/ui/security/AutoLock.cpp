// See AutoLock.h.
#include "ui/security/AutoLock.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace lockleaf::ui {

namespace {

// How often the idle time is looked at: a lock comes at most this late.
constexpr std::chrono::milliseconds kTick{5000};

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TabletPress:
    case QEvent::InputMethod:
      return true;
    default:
      return false;
  }
}

}  // namespace

// lastInput_ calls the stored clock_, so clock_ must stay declared before it. The ticker waits for
// SetMinutes.
AutoLock::AutoLock(Clock clock, std::function<void()> lock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), lock_(std::move(lock)), lastInput_(clock_()) {
  ticker_.setInterval(static_cast<int>(kTick.count()));
  connect(&ticker_, &QTimer::timeout, this, [this] { Check(); });
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

void AutoLock::SetMinutes(int minutes) {
  // A negative number counts as 0, which is off.
  minutes_ = std::max(0, minutes);
  if (minutes_ == 0) {
    ticker_.stop();
  } else if (!ticker_.isActive()) {
    // The idle stretch is not restarted: going from 10 minutes to 1 after 3 idle ones locks at the
    // next tick.
    ticker_.start();
  }
}

void AutoLock::NoteActivity() {
  lastInput_ = clock_();
  locked_ = false;
}

void AutoLock::Check() {
  if (minutes_ == 0 || locked_) return;
  // With a limit of 1 minute, a tick at 58 idle seconds does nothing and the next, at 63, locks.
  if (clock_() - lastInput_ >= std::chrono::minutes(minutes_)) LockNow();
}

void AutoLock::LockNow() {
  // Set before the callback, so a tick arriving while it runs does not lock again.
  locked_ = true;
  if (lock_) lock_();
}

bool AutoLock::eventFilter(QObject* watched, QEvent* event) {
  // Only noted; the event still goes on to its target.
  if (IsUserInput(event->type())) NoteActivity();
  return QObject::eventFilter(watched, event);
}

}  // namespace lockleaf::ui
