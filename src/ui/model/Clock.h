// The time source of the editor's timers. The program reads the steady clock; tests
// hand in a clock they move themselves, so that no test waits for real time.
#pragma once

#include <chrono>
#include <functional>

namespace lockleaf::ui {

using Clock = std::function<std::chrono::milliseconds()>;

inline Clock SteadyClock() {
  return [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  };
}

}  // namespace lockleaf::ui
