// The start-up anchor: a bare Qt main window with a plain text editor, shown and closed
// at once, reporting the time to the first shown window as the editor does.
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
  QElapsedTimer clock;
  clock.start();
  QApplication app(argc, argv);
  QMainWindow window;
  window.setCentralWidget(new QPlainTextEdit(&window));
  window.resize(725, 393);
  window.show();
  QTimer::singleShot(0, &window, [&] {
    std::printf("shown-after-ms %.3f\n", static_cast<double>(clock.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
    window.close();
  });
  return QApplication::exec();
}
