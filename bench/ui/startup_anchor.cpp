// The start-up anchor: a bare Qt main window with a plain text editor and a menu bar,
// reporting the time to its first paint as the editor does, and closing then.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QWindow>

#include <cstdio>

namespace {

// The editor's rule: the report is queued behind the handling of the first expose,
// which paints the window.
class FirstExpose : public QObject {
 public:
  FirstExpose(QMainWindow& window, const QElapsedTimer& clock) : window_(window), clock_(clock) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) QueueReport();
    return false;
  }
  void QueueReport() {
    if (queued_) return;
    queued_ = true;
    QMetaObject::invokeMethod(
        &window_,
        [this] {
          std::printf("shown-after-ms %.3f\n", static_cast<double>(clock_.nsecsElapsed()) / 1e6);
          std::fflush(stdout);
          window_.close();
        },
        Qt::QueuedConnection);
  }

 private:
  QMainWindow& window_;
  const QElapsedTimer& clock_;
  bool queued_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QPlainTextEdit(&window));
  QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
  file->addAction(QStringLiteral("&Open..."));
  file->addAction(QStringLiteral("E&xit"), &window, &QWidget::close);
  window.resize(725, 393);
  window.show();
  FirstExpose watch(window, clock);
  if (window.windowHandle()->isExposed()) watch.QueueReport();
  window.windowHandle()->installEventFilter(&watch);
  return QApplication::exec();
}
