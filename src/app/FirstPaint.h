// Runs a function once a shown window has been put on screen for the first time: after
// its first expose has been handled, which paints and flushes it. The start-up's
// report and the work that the first window does not need wait for this point.
#pragma once

#include <QWidget>

#include <functional>

namespace lockleaf::app {

// window: shown already (it has its native window). then runs once, in the event loop,
// unless the window is destroyed first.
void AfterFirstPaint(QWidget& window, std::function<void()> then);

}  // namespace lockleaf::app
