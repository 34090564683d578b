// Starts the real editor binary offscreen from a copy in a fresh folder (its data files
// lie beside it): it comes up, closes cleanly, removes its temporary folder and writes
// its settings; a second start hands over and ends without a window; a running
// editor cannot write a core file.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

class EditorBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    exe = folder.filePath(QStringLiteral("lockleaf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(LOCKLEAF_EDITOR_BINARY), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
  }

  QProcessEnvironment Environment(bool quitWhenShown) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LOCKLEAF_INSTANCE_KEY"), folder.path());
    if (quitWhenShown) env.insert(QStringLiteral("LOCKLEAF_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    return env;
  }

  QTemporaryDir folder;
  QString exe;
};

TEST_F(EditorBinary, ComesUpAndExitsCleanly) {
  QProcess editor;
  editor.setProcessEnvironment(Environment(true));
  editor.start(exe, {});
  ASSERT_TRUE(editor.waitForFinished(60000)) << "the editor did not end";
  const QString out = QString::fromLocal8Bit(editor.readAllStandardOutput());
  EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().toStdString();
  EXPECT_TRUE(out.contains(QStringLiteral("shown-after-ms"))) << out.toStdString();
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("temp"))));
  EXPECT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("settings.ini"))));
}

TEST_F(EditorBinary, SecondStartEndsWithoutAWindow) {
  QProcess first;
  first.setProcessEnvironment(Environment(false));
  first.start(exe, {});
  ASSERT_TRUE(first.waitForStarted(30000));
  // The running copy has created its temporary folder once its window exists.
  for (int i = 0; i < 300 && !QFileInfo::exists(folder.filePath(QStringLiteral("temp"))); ++i) QThread::msleep(50);
  ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral("temp"))));
  QThread::msleep(300);  // and then listens

  QProcess second;
  second.setProcessEnvironment(Environment(true));
  second.start(exe, {folder.filePath(QStringLiteral("some.xml"))});
  ASSERT_TRUE(second.waitForFinished(30000));
  EXPECT_EQ(second.exitCode(), 0);
  // A second copy never shows its window, so it never reports one.
  EXPECT_FALSE(QString::fromLocal8Bit(second.readAllStandardOutput()).contains(QStringLiteral("shown-after-ms")));
  EXPECT_EQ(first.state(), QProcess::Running);

  first.terminate();
  if (!first.waitForFinished(10000)) {
    first.kill();
    first.waitForFinished(10000);
  }
}

// The "soft hard" core size limits of a running process.
std::string CoreLimits(qint64 pid) {
  std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
  std::string line;
  while (std::getline(limits, line)) {
    if (line.rfind("Max core file size", 0) != 0) continue;
    std::istringstream values(line.substr(std::string("Max core file size").size()));
    std::string soft, hard;
    values >> soft >> hard;
    return soft + " " + hard;
  }
  return {};
}

TEST_F(EditorBinary, RunsWithCoreFilesOff) {
  rlimit core{};
  ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
  if (core.rlim_max != RLIM_INFINITY && core.rlim_max < (1u << 20) && ::geteuid() != 0)
    GTEST_SKIP() << "core files cannot be allowed here, so turning them off shows nothing";
  QProcess editor;
  editor.setProcessEnvironment(Environment(false));
  // Start it with core files allowed: the program itself must turn them off.
  editor.setChildProcessModifier([] {
    const rlimit allowed{1u << 20, 1u << 20};
    ::setrlimit(RLIMIT_CORE, &allowed);
  });
  editor.start(exe, {});
  ASSERT_TRUE(editor.waitForStarted(30000));
  for (int i = 0; i < 300 && !QFileInfo::exists(folder.filePath(QStringLiteral("temp"))); ++i) QThread::msleep(50);
  EXPECT_EQ(CoreLimits(editor.processId()), "0 0");
  editor.terminate();
  if (!editor.waitForFinished(10000)) {
    editor.kill();
    editor.waitForFinished(10000);
  }
}

}  // namespace
