// Work too long for the UI thread: it runs on a worker while the prompt shows how far it
// has come, and stops at its next report once someone asked it to (the user's Cancel, a
// lock). The work owns nothing of the windows: it gets values, and the caller takes its
// result on the UI thread after it ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>

namespace lockleaf::ui {

// Thrown out of a report once a stop was asked for; the work unwinds through its own
// cleanup (a temporary file removed, a folder discarded).
class WorkStopped final : public std::runtime_error {
 public:
  WorkStopped() : std::runtime_error("The operation was stopped") {}
};

class LongWork {
 public:
  using Body = std::function<void(LongWork&)>;
  // cancellable false: the user is offered no Cancel (a lock may still stop it).
  explicit LongWork(Body body, bool cancellable = true) : body_(std::move(body)), cancellable_(cancellable) {}
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  // ---- For the work, on its own thread ----
  // How far the whole is, 0 to 1. Throws WorkStopped once a stop was asked for.
  void Report(double fraction) {
    fraction_.store(fraction < 0 ? 0 : fraction > 1 ? 1 : fraction, std::memory_order_relaxed);
    if (observer) observer(fraction);
    if (StopRequested()) throw WorkStopped();
  }
  // From here on the work goes to its end: it is about to change what cannot be put back
  // half way. Throws WorkStopped when a stop came before.
  void EndStoppable() {
    int expected = kStoppable;
    if (!state_.compare_exchange_strong(expected, kUnstoppable) && expected == kStopped) throw WorkStopped();
  }
  // A hook for a step reporting `done` of `total` that covers [from, to] of the whole.
  std::function<void(std::uint64_t, std::uint64_t)> Part(double from, double to) {
    return [this, from, to](std::uint64_t done, std::uint64_t total) {
      const double part = total == 0 ? 1.0 : double(done < total ? done : total) / double(total);
      Report(from + (to - from) * part);
    };
  }

  // ---- For the UI thread ----
  // Asks the work to stop at its next report; ignored once it is past EndStoppable.
  void RequestStop() noexcept {
    int expected = kStoppable;
    state_.compare_exchange_strong(expected, kStopped);
  }
  // A stop was asked for while the work could still stop: it did, or it ends at its next
  // report, and what it made is not to be taken.
  bool StopRequested() const noexcept { return state_.load() == kStopped; }
  // The user may cancel it now.
  bool Cancellable() const noexcept { return cancellable_ && state_.load() == kStoppable; }
  double Fraction() const noexcept { return fraction_.load(std::memory_order_relaxed); }

  // Runs the body on the calling thread; what it throws is kept for Rethrow.
  void Run() noexcept {
    try {
      body_(*this);
    } catch (...) {
      error_ = std::current_exception();
    }
  }
  // After Run, on the thread that waited for it.
  void Rethrow() const {
    if (error_) std::rethrow_exception(error_);
  }
  bool Failed() const noexcept { return error_ != nullptr; }

  // Called at every report on the reporting thread, before the stop is checked: the
  // scripted prompt answers there.
  std::function<void(double)> observer;

 private:
  static constexpr int kStoppable = 0, kStopped = 1, kUnstoppable = 2;
  Body body_;
  bool cancellable_;
  std::atomic<int> state_{kStoppable};
  std::atomic<double> fraction_{0.0};
  std::exception_ptr error_;
};

}  // namespace lockleaf::ui
