// A second start of the real editor binary, offscreen, beside a running one: it hands
// its file over as an absolute path and ends at once with status 0, the running copy
// stays up and opens the file only when no dialog is up; when the running copy does not
// answer, the second start says so and fails instead of hanging.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

class SecondStart : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    const QDir dir(folder.path());
    exe = dir.filePath(QStringLiteral("lockleaf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(LOCKLEAF_EDITOR_BINARY), exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
    // A key store beside the executable makes the folder a portable installation.
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral(LOCKLEAF_EDITOR_BINARY)).absolutePath() + QStringLiteral("/settingsrsa.bin"),
                            dir.filePath(QStringLiteral("settingsrsa.bin"))));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("run")) && dir.mkpath(QStringLiteral("docs")));
    run = dir.filePath(QStringLiteral("run"));
    docs = dir.filePath(QStringLiteral("docs"));
    QFile::setPermissions(run, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int i = 0; i < 10; ++i) {
      QFile note(QDir(docs).filePath(QStringLiteral("note%1.txt").arg(i)));
      ASSERT_TRUE(note.open(QIODevice::WriteOnly));
      note.write("a note\n");
    }
  }

  void TearDown() override {
    if (first.state() == QProcess::NotRunning) return;
    ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
    first.terminate();
    if (!first.waitForFinished(10000)) {
      first.kill();
      first.waitForFinished(10000);
    }
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LOCKLEAF_INSTANCE_KEY"), folder.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("LOCKLEAF_REPORT_HANDOVER"), QStringLiteral("1"));
    // A copy that shows its window reports it and closes: a second start must do neither.
    env.insert(QStringLiteral("LOCKLEAF_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
    return env;
  }

  bool Listening() const {
    for (const QFileInfo& entry : QDir(run).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
      struct stat st {};
      if (::lstat(QFile::encodeName(entry.filePath()).constData(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    }
    return false;
  }

  void StartFirst(const QStringList& arguments = {}) {
    QProcessEnvironment env = Environment();
    env.remove(QStringLiteral("LOCKLEAF_QUIT_WHEN_SHOWN"));
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::SeparateChannels);
    first.start(exe, arguments);
    ASSERT_TRUE(first.waitForStarted(30000));
    for (int i = 0; i < 600 && !Listening(); ++i) QThread::msleep(50);
    ASSERT_TRUE(Listening()) << "the first start never listened";
  }

  // Starts a later copy in the documents folder, so that relative names are taken there.
  std::unique_ptr<QProcess> StartLater(const QStringList& arguments) const {
    auto later = std::make_unique<QProcess>();
    later->setProcessEnvironment(Environment());
    later->setWorkingDirectory(docs);
    later->start(exe, arguments);
    return later;
  }

  // Waits until the running copy reported that a handed-over file arrived.
  QString ReportedPath() {
    for (int i = 0; i < 200; ++i) {
      reported += QString::fromLocal8Bit(first.readAllStandardError());
      const qsizetype at = reported.indexOf(QStringLiteral("handed-over "));
      if (at >= 0 && reported.indexOf(QLatin1Char('\n'), at) > at) {
        const qsizetype start = at + 12;
        return reported.mid(start, reported.indexOf(QLatin1Char('\n'), at) - start);
      }
      first.waitForReadyRead(50);
    }
    return {};
  }

  QTemporaryDir folder;
  QString exe;
  QString run;
  QString docs;
  QProcess first;
  QString reported;
};

TEST_F(SecondStart, HandsItsFileOverAsAnAbsolutePathAndEnds) {
  StartFirst();
  QElapsedTimer clock;
  clock.start();
  const auto later = StartLater({QStringLiteral("note0.txt")});
  ASSERT_TRUE(later->waitForFinished(15000));
  const qint64 took = clock.elapsed();
  EXPECT_EQ(later->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(later->exitCode(), 0) << later->readAllStandardError().toStdString();
  EXPECT_LT(took, 5000);
  EXPECT_FALSE(QString::fromLocal8Bit(later->readAllStandardOutput()).contains(QStringLiteral("shown-after-ms")));

  const QString path = ReportedPath();
  ASSERT_TRUE(path.startsWith(QLatin1Char('/'))) << reported.toStdString();
  EXPECT_EQ(QFileInfo(path).canonicalFilePath(), QFileInfo(QDir(docs).filePath(QStringLiteral("note0.txt"))).canonicalFilePath());
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SecondStart, WithoutAFileItAsksForTheWindowAndEnds) {
  StartFirst();
  const auto later = StartLater({});
  ASSERT_TRUE(later->waitForFinished(15000));
  EXPECT_EQ(later->exitCode(), 0) << later->readAllStandardError().toStdString();
  EXPECT_FALSE(QString::fromLocal8Bit(later->readAllStandardOutput()).contains(QStringLiteral("shown-after-ms")));
  QThread::msleep(200);
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SecondStart, ManyStartsAtOnceAllEndWellAndTheFirstStaysUp) {
  StartFirst();
  std::vector<std::unique_ptr<QProcess>> later;
  for (int i = 0; i < 10; ++i) later.push_back(StartLater({QStringLiteral("note%1.txt").arg(i)}));
  for (auto& start : later) {
    ASSERT_TRUE(start->waitForFinished(20000));
    EXPECT_EQ(start->exitCode(), 0) << start->readAllStandardError().toStdString();
  }
  EXPECT_TRUE(ReportedPath().startsWith(QLatin1Char('/'))) << reported.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
}

// The running copy is in the middle of a command (here: the error box about its own
// start file is up): the handed-over file waits for it instead of cutting into it.
TEST_F(SecondStart, AHandedOverFileWaitsWhileADialogIsUp) {
  StartFirst({QDir(docs).filePath(QStringLiteral("missing.txt"))});
  QThread::msleep(500);  // the error box is up once the event loop runs
  const auto later = StartLater({QStringLiteral("note0.txt")});
  ASSERT_TRUE(later->waitForFinished(15000));
  EXPECT_EQ(later->exitCode(), 0) << later->readAllStandardError().toStdString();
  for (int i = 0; i < 30; ++i) {
    first.waitForReadyRead(50);
    reported += QString::fromLocal8Bit(first.readAllStandardError());
  }
  EXPECT_FALSE(reported.contains(QStringLiteral("handed-over"))) << reported.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(SecondStart, ARunningCopyThatDoesNotAnswerIsReported) {
  StartFirst();
  ASSERT_EQ(::kill(static_cast<pid_t>(first.processId()), SIGSTOP), 0);
  QElapsedTimer clock;
  clock.start();
  const auto later = StartLater({QStringLiteral("note0.txt")});
  const bool ended = later->waitForFinished(20000);
  ::kill(static_cast<pid_t>(first.processId()), SIGCONT);
  ASSERT_TRUE(ended) << "the second start hung on a running copy that does not answer";
  EXPECT_LT(clock.elapsed(), 12000);
  EXPECT_NE(later->exitCode(), 0);
  const QString err = QString::fromLocal8Bit(later->readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("did not answer"))) << err.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running);
}

}  // namespace
