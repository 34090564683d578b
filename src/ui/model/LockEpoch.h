// The program's locks, counted. A lock can come at any moment (the idle timer, the
// desktop's screen lock, the user): an operation that asks the user something between
// taking a secret and writing with it notes the count when it starts and abandons
// itself when the count has moved, so nothing is ever written after a lock emptied
// what it was about to use.
#pragma once

#include <QObject>

#include <cstdint>

namespace lockleaf::ui {

class LockEpoch final : public QObject {
  Q_OBJECT
 public:
  explicit LockEpoch(QObject* parent = nullptr) : QObject(parent) {}

  std::uint64_t Count() const noexcept { return count_; }

  // Counts the lock, then tells every listener (the key session wipes its secrets, the
  // shell closes the windows that were open and covers the document).
  void Lock() {
    ++count_;
    emit locked();
  }

 signals:
  void locked();

 private:
  std::uint64_t count_ = 0;
};

// Taken when an operation starts; Interrupted() is true once a lock came after it.
class LockCheck {
 public:
  explicit LockCheck(const LockEpoch& epoch) noexcept : epoch_(&epoch), start_(epoch.Count()) {}
  bool Interrupted() const noexcept { return epoch_->Count() != start_; }

 private:
  const LockEpoch* epoch_;
  std::uint64_t start_;
};

// Told once, after the operation is abandoned, so the user knows why nothing happened.
inline const char* const kCancelledByLock = "The save was cancelled because Lockleaf locked";

}  // namespace lockleaf::ui
