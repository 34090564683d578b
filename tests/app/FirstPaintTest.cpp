// The start's first-paint hook: the report and the deferred work run after the window
// has been painted, once, also for a window that is never exposed when a latest time is
// given, and never for a window gone before.
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

#include "app/FirstPaint.h"

namespace lockleaf::app {
namespace {

using namespace std::chrono_literals;

class CountingWidget : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(FirstPaint, RunsOnceAfterThePaintOfTheFirstExpose) {
  CountingWidget window;
  window.resize(200, 100);
  window.show();
  int runs = 0;
  int paintsThen = -1;
  bool exposedThen = false;
  AfterFirstPaint(window, [&] {
    ++runs;
    paintsThen = window.paints;
    exposedThen = window.windowHandle()->isExposed();
  });
  EXPECT_EQ(runs, 0) << "ran inside the call, before the event loop";
  ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 5000));
  EXPECT_TRUE(exposedThen);
  EXPECT_GE(paintsThen, 1);

  window.hide();
  window.show();
  QTest::qWait(100);
  EXPECT_EQ(runs, 1);
}

TEST(FirstPaint, AWindowNeverExposedWaitsForTheLatestTimeAlone) {
  for (const auto latest : {0ms, 50ms}) {
    SCOPED_TRACE(latest.count());
    QWidget window;
    window.winId();  // a native window that is never shown
    ASSERT_NE(window.windowHandle(), nullptr);
    int runs = 0;
    AfterFirstPaint(window, [&] { ++runs; }, latest);
    QTest::qWait(300);
    EXPECT_EQ(runs, latest > 0ms ? 1 : 0);
  }
}

TEST(FirstPaint, NothingRunsForAWindowDestroyedBeforeItsPaint) {
  int runs = 0;
  {
    auto window = std::make_unique<QWidget>();
    window->show();
    AfterFirstPaint(*window, [&] { ++runs; }, 50ms);
  }
  QTest::qWait(300);
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace lockleaf::app
