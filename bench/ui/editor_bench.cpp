// The editor's numbers, offscreen, each next to an anchor of the same run:
//  - key press latency in a 5 MiB document with per-character undo on (median of 200
//    presses), against the same presses with undo recording off (rounds of 20 taking turns), the status bar's share
//    (presses with and without it, taking turns), and the cost of one naive whole-text
//    copy per press;
//  - memory held by the undo history after those 200 presses, against 100 whole copies;
//  - opening a 20 MiB text file through File > Open, against QPlainTextEdit::setPlainText
//    of the same text;
//  - one Undo and one Redo in a 5 MiB document (median of 20), against a whole-text
//    setPlainText of the same document (how a snapshot was once shown);
//  - the first key press after opening a 5 MiB file through File > Open (median of 3
//    openings), against a later press in the same document;
//  - key press latency at the caret in the middle of a 64 KiB line, with word wrap on and
//    off, against presses in a short line of the same document (rounds taking turns);
//  - start-up of the editor binary to its first shown window, against a bare Qt window.
// Usage: editor_bench [startup-runs [section]]   (default 5, every section; a section is
// one of keys, undo, first, line, line-wrap, line-nowrap, open, startup: for profiling one
// figure alone)
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

#include "pubkey/Random.h"
#include "ui/model/DocumentText.h"
#include "ui/document/EditorWidgets.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/Program.h"
#include "ui/seam/Prompt.h"
#include "ui/document/StatusBar.h"
#include "EditorTiming.h"

using namespace lockleaf;
using bench::Median;
using bench::Ms;
using bench::MakeText;
using bench::Percentile;
using bench::PressKeys;

namespace {

std::size_t HistoryBytes(const ui::TFormMain& main) {
  const auto& history = main.History();
  std::size_t bytes = 0;
  std::set<const QString*> bases;
  for (int slot = 0; slot < history.Size(); ++slot) {
    const ui::EditorSnapshot& s = history.At(slot);
    bytes += s.OwnBytes();
    if (s.base && bases.insert(s.base.get()).second) {
      bytes += static_cast<std::size_t>(s.base->capacity()) * sizeof(QChar);
    }
  }
  return bytes;
}

void KeyLatency(const QString& dir) {
  bench::BenchEditor editor(dir);
  ui::TFormMain& main = editor.main;
  ui::TMemo* memo = main.MemoMain();
  const QString text = MakeText(5 * 1024 * 1024);
  memo->setPlainText(text);
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(static_cast<int>(text.size() / 2));
  memo->setTextCursor(cursor);
  memo->ensureCursorVisible();
  QApplication::processEvents();
  QAction* eachChar = main.Item("MenuItemUndoRedoEnableOnEachCharacter");

  // Rounds with recording off and on taking turns, so that the machine's load and the
  // growing text weigh on both alike.
  std::vector<double> without, with;
  for (int round = 0; round < 10; ++round) {
    eachChar->setChecked(false);
    PressKeys(memo, 1);
    for (double t : PressKeys(memo, 20)) without.push_back(t);
    eachChar->setChecked(true);
    PressKeys(memo, 1);
    for (double t : PressKeys(memo, 20)) with.push_back(t);
  }

  const double historyMiB = static_cast<double>(HistoryBytes(main)) / (1024.0 * 1024.0);

  // The status bar (caret, selection, word and character counts) follows every press
  // above. Its cost: rounds of presses without it and with it, taking turns so that the
  // machine's load weighs on both alike.
  std::vector<double> barOff, barOn;
  for (int round = 0; round < 5; ++round) {
    main.setStatusBar(nullptr);
    PressKeys(memo, 2);
    for (double t : PressKeys(memo, 40)) barOff.push_back(t);
    main.setStatusBar(new ui::TStatusBar(*memo, &main));
    PressKeys(memo, 2);
    for (double t : PressKeys(memo, 40)) barOn.push_back(t);
  }

  std::vector<double> naive;
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer clock;
    clock.start();
    const std::string copy = ui::ToDocumentBytes(memo->toPlainText());
    naive.push_back(Ms(clock));
    if (copy.empty()) std::printf("?\n");
  }

  std::printf("key press, 5 MiB document (%lld characters), cursor in the middle, 200 presses:\n",
              static_cast<long long>(text.size()));
  std::printf("  undo on each char: median %.3f ms, p95 %.3f ms (target <= 16 ms)\n", Median(with),
              Percentile(with, 0.95));
  std::printf("  anchor, recording off: median %.3f ms, p95 %.3f ms -> ratio %.2f (target <= 1.10)\n", Median(without),
              Percentile(without, 0.95), Median(with) / Median(without));
  std::printf("  status bar (on in both figures above), 5 rounds of 40 presses each way: on median %.3f ms, p95 %.3f ms;"
              " anchor, off: median %.3f ms, p95 %.3f ms -> ratio %.2f\n",
              Median(barOn), Percentile(barOn, 0.95), Median(barOff), Percentile(barOff, 0.95),
              Median(barOn) / Median(barOff));
  std::printf("  a naive whole-text snapshot alone would cost median %.3f ms per press\n", Median(naive));
  const double naiveMiB = 100.0 * static_cast<double>(text.size()) * 2 / (1024.0 * 1024.0);
  std::printf("history memory after the recorded presses: %.2f MiB (target <= 64 MiB); 100 whole copies: %.0f MiB\n",
              historyMiB, naiveMiB);
  main.MarkSaved();
  main.close();
}

// A text file of `text` with CR LF line breaks.
bool WriteTextFile(const QString& path, const QString& text) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QString crlf = text;
  crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return f.write(crlf.toUtf8()) >= 0;
}

void PutCaret(ui::TMemo* memo, int position) {
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(position);
  memo->setTextCursor(cursor);
  memo->ensureCursorVisible();
  QApplication::processEvents();
}

template <class Action>
double TimeMs(Action&& action) {
  QElapsedTimer clock;
  clock.start();
  action();
  QApplication::processEvents();
  return Ms(clock);
}

void UndoRedo(const QString& dir) {
  const QString path = dir + QStringLiteral("undo.txt");
  const QString text = MakeText(5 * 1024 * 1024);
  if (!WriteTextFile(path, text)) return;
  bench::BenchEditor editor(dir);
  ui::TFormMain& main = editor.main;
  ui::ScriptedPrompt& prompt = editor.prompt;
  QApplication::processEvents();
  prompt.openFiles = {path};
  main.MenuItemOpenClick();
  QApplication::processEvents();
  ui::TMemo* memo = main.MemoMain();
  main.Item("MenuItemUndoRedoEnableOnEachCharacter")->setChecked(true);
  PutCaret(memo, static_cast<int>(text.size() / 2));
  PressKeys(memo, 25);
  std::vector<double> undo, redo;
  for (int i = 0; i < 20; ++i) undo.push_back(TimeMs([&] { main.MenuItemUndoClick(); }));
  for (int i = 0; i < 20; ++i) redo.push_back(TimeMs([&] { main.MenuItemRedoClick(); }));
  const QString shown = memo->toPlainText();
  std::vector<double> anchor;
  for (int i = 0; i < 3; ++i) anchor.push_back(TimeMs([&] { memo->setPlainText(shown); }));
  std::printf("undo, 5 MiB document, 20 steps each way: undo median %.3f ms, max %.3f ms; redo median %.3f ms, "
              "max %.3f ms (target <= 50 ms); anchor, whole-text setPlainText: median %.1f ms -> ratio %.3f\n",
              Median(undo), Percentile(undo, 1.0), Median(redo), Percentile(redo, 1.0), Median(anchor),
              Median(undo) / Median(anchor));
  main.MarkSaved();
  main.close();
}

void FirstKeyAfterOpen(const QString& dir) {
  const QString path = dir + QStringLiteral("first.txt");
  const QString text = MakeText(5 * 1024 * 1024);
  if (!WriteTextFile(path, text)) return;
  std::vector<double> first, later;
  for (int run = 0; run < 3; ++run) {
    bench::BenchEditor editor(dir);
    ui::TFormMain& main = editor.main;
    ui::ScriptedPrompt& prompt = editor.prompt;
    QApplication::processEvents();
    main.Item("MenuItemUndoRedoEnableOnEachCharacter")->setChecked(run % 2 == 0);
    prompt.openFiles = {path};
    main.MenuItemOpenClick();
    QApplication::processEvents();
    ui::TMemo* memo = main.MemoMain();
    PutCaret(memo, static_cast<int>(text.size() / 2));
    first.push_back(PressKeys(memo, 1)[0]);
    PressKeys(memo, 5);
    later.push_back(Median(PressKeys(memo, 20)));
    main.MarkSaved();
    main.close();
  }
  std::printf("first key press after opening a 5 MiB file (median of 3 openings): %.3f ms, max %.3f ms "
              "(target <= 16 ms); anchor, later presses: median %.3f ms\n",
              Median(first), Percentile(first, 1.0), Median(later));
}

// Presses at the middle of a 64 KiB line in the middle of a 5 MiB document and in a short
// line of the same document take turns, rounds of 20 each, with the editor's word wrap as
// asked.
void LongLine(const QString& dir, bool wrap) {
  bench::BenchEditor editor(dir);
  ui::TFormMain& main = editor.main;
  ui::TMemo* memo = main.MemoMain();
  QString line;
  while (line.size() < 64 * 1024) line += QStringLiteral("lorem ipsum dolor sit amet ");
  line.truncate(64 * 1024);
  const QString half = MakeText(5 * 1024 * 1024 / 2);
  memo->setPlainText(half + line + QStringLiteral("\n") + half);
  main.Item("MenuItemUndoRedoEnableOnEachCharacter")->setChecked(true);
  QAction* wordWrap = main.Item("MenuItemWordWrap");
  wordWrap->setChecked(wrap);
  main.MenuItemWordWrapClick();
  // Marks that move with the typed text: typing at a mark moves it along.
  QTextCursor inLineMark(memo->document());
  inLineMark.setPosition(static_cast<int>(half.size()) + 32 * 1024);
  // In the ordinary line just after the long one.
  QTextCursor shortMark(memo->document());
  shortMark.setPosition(static_cast<int>(half.size() + line.size()) + 1 + 40);
  std::vector<double> inLine, shortLine;
  for (int round = 0; round < 6; ++round) {
    PutCaret(memo, inLineMark.position());
    PressKeys(memo, 2);
    const std::vector<double> a = PressKeys(memo, 20);
    PutCaret(memo, shortMark.position());
    PressKeys(memo, 2);
    const std::vector<double> b = PressKeys(memo, 20);
    if (round == 0) continue;  // the first round lays out and warms up
    inLine.insert(inLine.end(), a.begin(), a.end());
    shortLine.insert(shortLine.end(), b.begin(), b.end());
  }
  std::printf("key press at the caret in the middle of a 64 KiB line of a 5 MiB document, word wrap %s, undo on each char, 5 rounds of 20 "
              "presses: median %.3f ms, p95 %.3f ms (target <= 16 ms); anchor, short line: median %.3f ms -> ratio "
              "%.2f\n",
              wrap ? "on" : "off", Median(inLine), Percentile(inLine, 0.95), Median(shortLine),
              Median(inLine) / Median(shortLine));
  main.MarkSaved();
  main.close();
}

void OpenLargeFile(const QString& dir) {
  const QString path = dir + QStringLiteral("large.txt");
  const QString text = MakeText(20 * 1024 * 1024);
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    QString crlf = text;
    crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    f.write(crlf.toUtf8());
  }
  std::vector<double> ours, anchor;
  for (int run = 0; run < 3; ++run) {
    {
      ui::ScriptedPrompt prompt;
      pubkey::SeededRandom random(1);
      ui::Program program(dir, prompt, random);
      program.Main().show();
      QApplication::processEvents();
      prompt.openFiles = {path};
      QElapsedTimer clock;
      clock.start();
      program.Main().MenuItemOpenClick();
      QApplication::processEvents();
      ours.push_back(Ms(clock));
      program.Main().MarkSaved();
      program.Main().close();
    }
    {
      QPlainTextEdit editor;
      editor.resize(725, 393);
      editor.show();
      QApplication::processEvents();
      QElapsedTimer clock;
      clock.start();
      QFile f(path);
      if (!f.open(QIODevice::ReadOnly)) return;
      editor.setPlainText(QString::fromUtf8(f.readAll()));
      QApplication::processEvents();
      anchor.push_back(Ms(clock));
    }
  }
  std::printf("open a 20 MiB text file (median of 3): %.1f ms (target <= 1000 ms); anchor read + setPlainText: "
              "%.1f ms -> ratio %.2f\n",
              Median(ours), Median(anchor), Median(ours) / Median(anchor));
}

double ShownAfter(const QString& exe, const QString& dir, double* wallMs) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("LOCKLEAF_QUIT_WHEN_SHOWN"), QStringLiteral("1"));
  env.insert(QStringLiteral("LOCKLEAF_INSTANCE_KEY"), dir);
  process.setProcessEnvironment(env);
  QElapsedTimer clock;
  clock.start();
  process.start(exe, {});
  process.waitForFinished(60000);
  *wallMs = Ms(clock);
  const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
  const qsizetype at = out.indexOf(QStringLiteral("shown-after-ms "));
  return at < 0 ? -1 : out.mid(at + 15).trimmed().toDouble();
}

void StartUp(const QString& dir, int runs) {
#ifdef LOCKLEAF_EDITOR_BINARY
  // The editor keeps its data files beside itself: run a copy in the scratch folder.
  const QString exe = dir + QStringLiteral("lockleaf");
  QFile::remove(exe);
  QFile::copy(QStringLiteral(LOCKLEAF_EDITOR_BINARY), exe);
  QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner);
  std::vector<double> ours, oursWall, anchor, anchorWall;
  for (int i = 0; i < runs; ++i) {
    double wall = 0;
    ours.push_back(ShownAfter(exe, dir, &wall));
    oursWall.push_back(wall);
    anchor.push_back(ShownAfter(QStringLiteral(LOCKLEAF_STARTUP_ANCHOR), dir, &wall));
    anchorWall.push_back(wall);
  }
  std::printf("start-up to the first shown window (median of %d, in-process): %.1f ms; bare Qt window: %.1f ms -> "
              "ratio %.2f\n",
              runs, Median(ours), Median(anchor), Median(ours) / Median(anchor));
  std::printf("  whole process start to exit: %.1f ms; bare Qt window: %.1f ms -> ratio %.2f\n", Median(oursWall),
              Median(anchorWall), Median(oursWall) / Median(anchorWall));
#else
  (void)dir;
  (void)runs;
#endif
}

}  // namespace

int main(int argc, char* argv[]) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir scratch;
  const QString dir = scratch.path() + QLatin1Char('/');
  const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  auto wanted = [&](const char* section) { return only.isEmpty() || only == QLatin1String(section); };
  if (wanted("keys")) KeyLatency(dir);
  if (wanted("undo")) UndoRedo(dir);
  if (wanted("first")) FirstKeyAfterOpen(dir);
  if (wanted("line") || wanted("line-wrap")) LongLine(dir, true);
  if (wanted("line") || wanted("line-nowrap")) LongLine(dir, false);
  if (wanted("open")) OpenLargeFile(dir);
  if (wanted("startup")) StartUp(dir, runs);
  return 0;
}
