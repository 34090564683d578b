// Runs a function once a shown window has been put on screen for the first time: after
// its first expose has been handled, which paints and flushes it. The start-up's
// report and the work that the first window does not need wait for this point.
#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

namespace lockleaf::app {

// window: shown already (it has its native window). then runs once, in the event loop,
// unless the window is destroyed first. With a latest time, then also runs when the
// window has not been exposed by then (it may start minimized or covered).
void AfterFirstPaint(QWidget& window, std::function<void()> then,
                     std::chrono::milliseconds latest = std::chrono::milliseconds::zero());

}  // namespace lockleaf::app
