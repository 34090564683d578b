// The one guard around every event handler: an exception never crosses Qt's event loop,
// its message is shown in an error box instead and the handler's remaining steps are skipped.
#pragma once

#include "ui/seam/Prompt.h"

#include <exception>
#include <utility>

namespace lockleaf::ui {

template <class Handler>
void Guard(Prompt& prompt, Handler&& handler) noexcept {
  try {
    std::forward<Handler>(handler)();
    return;
  } catch (const std::exception& e) {
    try {
      prompt.Error(QString::fromUtf8(e.what()));
    } catch (...) {
    }
  } catch (...) {
    try {
      prompt.Error(QStringLiteral("Unknown error"));
    } catch (...) {
    }
  }
}

// A slot for QObject::connect that runs the handler inside the guard. The prompt must
// outlive the connection (it lives in the AppContext, which outlives every window).
template <class Handler>
auto Guarded(Prompt& prompt, Handler handler) {
  return [&prompt, handler = std::move(handler)]() mutable { Guard(prompt, handler); };
}

}  // namespace lockleaf::ui
