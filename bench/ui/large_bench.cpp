// Long work in the editor, against its anchors in the same run, in interleaved rounds:
//  - opening a 20 MiB text: the time to the first painted screen, the longest pause of
//    the event loop (a 5 ms timer's largest gap) and the whole load, against reading the
//    file and QPlainTextEdit::setPlainText;
//  - saving and opening a message (under a password) with a 200 MB attachment: the
//    longest pause and the total, against lockleaf-cli save / open --extract-to on the
//    same files.
// Usage: QT_QPA_PLATFORM=offscreen large_bench [rounds] [attachment MB]
// (BENCH_DIR: where the files go; default a temporary folder).
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "EditorTiming.h"
#include "pubkey/Random.h"
#include "ui/document/EditorWidgets.h"
#include "ui/security/SecretField.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/Program.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::bench {
namespace {

constexpr const char* kPassword = "Bench-Password-1";

// The real prompt's long work (its thread and progress window); every question answered
// Yes, the file dialogs with the next name, the message password window filled in.
class BenchPrompt final : public ui::Prompt {
 public:
  QString nextFile;
  void Information(const QString&) override {}
  void Warning(const QString& t) override { std::fprintf(stderr, "warning: %s\n", qPrintable(t)); }
  void Error(const QString& t) override { std::fprintf(stderr, "error: %s\n", qPrintable(t)); }
  bool Ask(const QString&, const QString&) override { return true; }
  std::optional<QString> OpenFileName(const QString&, const QString&, const QString&) override { return nextFile; }
  QStringList OpenFileNames(const QString&, const QString&) override { return {}; }
  std::optional<QString> SaveFileName(const QString&, const QString&, const QString&, bool) override {
    return nextFile;
  }
  std::optional<ui::FontChoice> ChooseFont(const ui::FontChoice&) override { return std::nullopt; }
  bool ConfirmPrint(QPrinter&) override { return false; }
  int ShowModal(QDialog& window) override {
    window.setResult(QDialog::Rejected);
    window.show();
    if (auto* field = window.findChild<ui::SecretField*>(QStringLiteral("EditMessagePassword"))) field->SetSecret(kPassword);
    if (auto* go = window.findChild<QAbstractButton*>(QStringLiteral("BitBtnGO"))) go->click();
    if (window.isVisible()) window.close();
    return window.result();
  }
  bool OpenWithDesktop(const QUrl&) override { return false; }
  void RunWithProgress(const QString& title, ui::LongWork& work) override { real_.RunWithProgress(title, work); }
  void SetClipboardText(const QString&) override {}
  QString ClipboardText() override { return {}; }
  void SetParent(QWidget* parent) { real_.SetParent(parent); }

 private:
  ui::QtPrompt real_;
};

// The largest gap between two ticks of a 5 ms timer while it runs.
class PauseMeter {
 public:
  PauseMeter() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      longest_ = std::max(longest_, Ms(clock_));
      clock_.start();
    });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start(5);
  }
  double Stop() {
    longest_ = std::max(longest_, Ms(clock_));
    timer_.stop();
    return longest_;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  double longest_ = 0;
};

// The time of the first paint of the editor that shows text after Arm.
class FirstPaint final : public QObject {
 public:
  explicit FirstPaint(QPlainTextEdit& editor) : editor_(editor) { editor.viewport()->installEventFilter(this); }
  void Arm() {
    at_ = -1;
    clock_.start();
  }
  double At() const { return at_; }

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint && at_ < 0 && editor_.document()->characterCount() > 1) at_ = Ms(clock_);
    return false;
  }

 private:
  QPlainTextEdit& editor_;
  QElapsedTimer clock_;
  double at_ = -1;
};

void WriteNoise(const QString& path, qint64 bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return;
  std::mt19937_64 gen(11);
  std::vector<std::uint64_t> block(1 << 17);
  for (qint64 done = 0; done < bytes;) {
    for (auto& w : block) w = gen();
    const qint64 n = std::min<qint64>(bytes - done, qint64(block.size() * 8));
    f.write(reinterpret_cast<const char*>(block.data()), n);
    done += n;
  }
}

double RunCli(const QString& cli, const QStringList& args) {
  QElapsedTimer clock;
  clock.start();
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.setStandardOutputFile(QProcess::nullDevice());
  p.start(cli, args);
  p.waitForFinished(-1);
  if (p.exitCode() != 0) std::fprintf(stderr, "lockleaf-cli %s failed\n", qPrintable(args.join(' ')));
  return Ms(clock);
}

void Print(const char* what, const std::vector<double>& ours, const std::vector<double>& anchor) {
  std::printf("%-44s %9.1f ms  anchor %9.1f ms  ratio %.2f\n", what, Median(ours), Median(anchor),
              Median(ours) / Median(anchor));
}

int Run(int rounds, qint64 attachmentMb) {
  const QByteArray benchDir = qgetenv("BENCH_DIR");
  QTemporaryDir temp(benchDir.isEmpty() ? QDir::tempPath() + QStringLiteral("/large_bench-XXXXXX")
                                        : QString::fromLocal8Bit(benchDir) + QStringLiteral("/large_bench-XXXXXX"));
  const QString dir = temp.path() + QLatin1Char('/');
  const QString cli = QStringLiteral(LOCKLEAF_CLI_BINARY);

  // The files: a 20 MiB text, a large attachment, the message the CLI makes of them.
  const QString textFile = dir + QStringLiteral("large.txt");
  {
    QFile f(textFile);
    f.open(QIODevice::WriteOnly);
    f.write(MakeText(20 << 20).toUtf8());
  }
  const QString attachment = dir + QStringLiteral("big.bin");
  WriteNoise(attachment, attachmentMb * 1000 * 1000);
  const QString passwordFile = dir + QStringLiteral("password");
  {
    QFile f(passwordFile);
    f.open(QIODevice::WriteOnly);
    f.write(kPassword);
  }
  const QString note = dir + QStringLiteral("note.txt");
  {
    QFile f(note);
    f.open(QIODevice::WriteOnly);
    f.write("A note with an attachment.\r\n");
  }
  const QString cliMessage = dir + QStringLiteral("cli.xml");
  RunCli(cli, {QStringLiteral("save"), cliMessage, QStringLiteral("--text-file"), note, QStringLiteral("--attach"),
               attachment, QStringLiteral("--password-file"), passwordFile});
  const QString editorMessage = dir + QStringLiteral("editor.xml");
  QFile::copy(cliMessage, editorMessage);

  QDir().mkpath(dir + QStringLiteral("program"));
  BenchPrompt prompt;
  pubkey::SeededRandom random(1);
  ui::Program program(dir + QStringLiteral("program"), prompt, random);
  ui::TFormMain& main = program.Main();
  prompt.SetParent(&main);
  main.resize(1000, 700);
  main.show();
  QPlainTextEdit anchorEditor;
  anchorEditor.resize(1000, 700);
  anchorEditor.show();
  QApplication::processEvents();
  FirstPaint ourPaint(*main.MemoMain()), anchorPaint(anchorEditor);
  PauseMeter pauses;

  std::vector<double> textAnchor, textOurs, textFirst, textAnchorFirst, textPause, textAnchorPause;
  std::vector<double> saveCli, saveOurs, savePause, openCli, openOurs, openPause;
  for (int round = 0; round < rounds; ++round) {
    // The anchor: the file read and decoded, the plain widget filled and painted.
    main.Item("MenuItemNew")->trigger();
    QApplication::processEvents();
    anchorEditor.clear();
    QApplication::processEvents();
    {
      anchorPaint.Arm();
      pauses.Start();
      QElapsedTimer clock;
      clock.start();
      QFile f(textFile);
      f.open(QIODevice::ReadOnly);
      anchorEditor.setPlainText(QString::fromUtf8(f.readAll()));
      QApplication::processEvents();
      textAnchor.push_back(Ms(clock));
      textAnchorPause.push_back(pauses.Stop());
      textAnchorFirst.push_back(anchorPaint.At());
    }
    anchorEditor.clear();
    QApplication::processEvents();
    {
      prompt.nextFile = textFile;
      ourPaint.Arm();
      pauses.Start();
      QElapsedTimer clock;
      clock.start();
      main.Item("MenuItemOpen")->trigger();
      QApplication::processEvents();
      textOurs.push_back(Ms(clock));
      textPause.push_back(pauses.Stop());
      textFirst.push_back(ourPaint.At());
    }

    // The message: the CLI saves it from the files; the editor opens its own copy and
    // saves it back in place (the same text and attachment, under the same password).
    saveCli.push_back(RunCli(cli, {QStringLiteral("save"), cliMessage, QStringLiteral("--text-file"), note,
                                   QStringLiteral("--attach"), attachment, QStringLiteral("--password-file"),
                                   passwordFile}));
    {
      const QString out = dir + QStringLiteral("cli-out-%1").arg(round);
      QDir().mkpath(out);
      openCli.push_back(RunCli(cli, {QStringLiteral("open"), cliMessage, QStringLiteral("--password-file"),
                                     passwordFile, QStringLiteral("--extract-to"), out}));
      QDir(out).removeRecursively();
    }
    {
      prompt.nextFile = editorMessage;
      pauses.Start();
      QElapsedTimer clock;
      clock.start();
      main.Item("MenuItemOpen")->trigger();
      QApplication::processEvents();
      openOurs.push_back(Ms(clock));
      openPause.push_back(pauses.Stop());
      if (main.Attachments().size() != 1) std::fprintf(stderr, "the editor did not open the attachment\n");
    }
    {
      pauses.Start();
      QElapsedTimer clock;
      clock.start();
      main.Item("MenuItemSave")->trigger();
      QApplication::processEvents();
      saveOurs.push_back(Ms(clock));
      savePause.push_back(pauses.Stop());
    }
  }
  std::printf("large_bench: %d rounds, medians; anchors in the same run\n", rounds);
  std::printf("20 MiB text open: first screen %.1f ms (anchor's first screen %.1f ms)\n", Median(textFirst),
              Median(textAnchorFirst));
  std::printf("20 MiB text open: longest event-loop pause %.1f ms (anchor %.1f ms)\n", Median(textPause),
              Median(textAnchorPause));
  Print("20 MiB text open, whole load", textOurs, textAnchor);
  std::printf("%lld MB attachment: longest pause save %.1f ms, open %.1f ms\n", attachmentMb, Median(savePause),
              Median(openPause));
  Print("attachment message save (editor vs cli save)", saveOurs, saveCli);
  Print("attachment message open (editor vs cli open)", openOurs, openCli);
  return 0;
}

}  // namespace
}  // namespace lockleaf::bench

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const qint64 mb = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  return lockleaf::bench::Run(rounds, mb);
}
