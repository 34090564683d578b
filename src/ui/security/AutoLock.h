// Locks the program after a stretch without keyboard or mouse input anywhere in the
// application. What locking does is handed in (the program forgets its secrets and
// raises the password panels); this class only decides when.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

#include "ui/model/Clock.h"

namespace lockleaf::ui {

class AutoLock final : public QObject {
  Q_OBJECT
 public:
  // Watches every event of the running application; `lock` runs once per idle stretch.
  AutoLock(Clock clock, std::function<void()> lock, QObject* parent = nullptr);

  // Minutes without input before locking; 0 turns locking off.
  void SetMinutes(int minutes);
  int Minutes() const { return minutes_; }

  // Input seen: the idle stretch starts again.
  void NoteActivity();
  // Locks when the idle stretch has reached the limit. The periodic timer calls it.
  void Check();
  // Locks at once (the desktop's screen lock), whatever the delay.
  void LockNow();
  bool Locked() const { return locked_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Clock clock_;
  std::function<void()> lock_;
  std::chrono::milliseconds lastInput_;
  int minutes_ = 0;
  bool locked_ = false;
  QTimer ticker_;
};

}  // namespace lockleaf::ui
