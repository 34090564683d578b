// The window tests' main: one QApplication on the offscreen platform for every test.
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Tests never meet a running editor's single-instance socket.
  qputenv("LOCKLEAF_INSTANCE_KEY", "lockleaf-ui-tests");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
