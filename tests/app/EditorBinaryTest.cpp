// Starts the real editor binary offscreen from a copy in a fresh folder (its data files
// lie beside it, or in an installed layout under a fresh home): it comes up, closes
// cleanly, removes its temporary folder and writes its settings; a second start hands
// over and ends without a window; a running editor cannot write a core file.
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

#include "support/Process.h"

namespace {

class EditorBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    exe = folder.filePath(QStringLiteral("lockleaf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(LOCKLEAF_EDITOR_BINARY), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    // A key store beside the executable makes the folder a portable installation.
    ASSERT_TRUE(QFile::copy(BuiltStore(), folder.filePath(QStringLiteral("settingsrsa.bin"))));
  }

  static QString BuiltStore() {
    return QFileInfo(QStringLiteral(LOCKLEAF_EDITOR_BINARY)).absolutePath() + QStringLiteral("/settingsrsa.bin");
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
  EXPECT_EQ(lockleaf::testsupport::CoreLimits(editor.processId()), "0 0");
  editor.terminate();
  if (!editor.waitForFinished(10000)) {
    editor.kill();
    editor.waitForFinished(10000);
  }
}

// Installed into a prefix without a store beside the executable: the settings go to the
// user's data folder, made from the template, the temporary folder into the runtime
// folder and away at exit, and the prefix is left as it was.
TEST(EditorInstalled, WritesIntoTheUsersFoldersOnly) {
  QTemporaryDir root;
  ASSERT_TRUE(root.isValid());
  const QDir dir(root.path());
  ASSERT_TRUE(dir.mkpath(QStringLiteral("prefix/bin")) && dir.mkpath(QStringLiteral("prefix/share/lockleaf")) &&
              dir.mkpath(QStringLiteral("home")) && dir.mkpath(QStringLiteral("run")));
  QFile::setPermissions(dir.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString exe = dir.filePath(QStringLiteral("prefix/bin/lockleaf"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(LOCKLEAF_EDITOR_BINARY), exe));
  ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral(LOCKLEAF_EDITOR_BINARY)).absolutePath() + QStringLiteral("/settingsrsa.bin"),
                          dir.filePath(QStringLiteral("prefix/share/lockleaf/settingsrsa.bin"))));

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("LOCKLEAF_INSTANCE_KEY"), root.path());
  env.insert(QStringLiteral("LOCKLEAF_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
  env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
  env.remove(QStringLiteral("XDG_DATA_HOME"));
  QProcess editor;
  editor.setProcessEnvironment(env);
  editor.start(exe, {});
  ASSERT_TRUE(editor.waitForFinished(60000));
  EXPECT_EQ(editor.exitCode(), 0) << editor.readAllStandardError().toStdString();

  const QString data = dir.filePath(QStringLiteral("home/.local/share/Lockleaf/"));
  EXPECT_EQ(QDir(data).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            (QStringList{QStringLiteral("settings.ini"), QStringLiteral("settingsrsa.bin")}));
  EXPECT_EQ(QFile::permissions(data + QStringLiteral("settingsrsa.bin")), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                              QFileDevice::ReadUser | QFileDevice::WriteUser);
  EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("run"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).isEmpty());
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("prefix/bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("lockleaf")});
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("prefix/share/lockleaf"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("settingsrsa.bin")});
}

}  // namespace
