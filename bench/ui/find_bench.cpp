// The cost of the find dialog's match marks, offscreen, in a 5 MiB document with the
// caret in the middle, each figure next to an anchor of the same run:
//  - key press latency with the find dialog open and its matches marked, against the
//    same presses with the dialog closed (rounds taking turns, so that the machine's
//    load weighs on both alike), for a dense and a sparse search text;
//  - one refresh of the marks with its repaint, against only finding every match of the
//    whole document and making a cursor for each;
//  - a page of scrolling with the marks, against the same scrolling without them.
// Usage: find_bench
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pubkey/Random.h"
#include "ui/document/EditorWidgets.h"
#include "ui/document/FindDialogs.h"
#include "ui/document/FindReplace.h"
#include "ui/document/MatchHighlighter.h"
#include "ui/model/DocumentText.h"
#include "ui/seam/Prompt.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/Program.h"
#include "EditorTiming.h"

using namespace lockleaf;
using bench::Median;
using bench::Ms;
using bench::MakeText;
using bench::Percentile;
using bench::PressKeys;

namespace {

std::vector<double> ScrollPages(QPlainTextEdit* memo, int count) {
  std::vector<double> times;
  QScrollBar* bar = memo->verticalScrollBar();
  for (int i = 0; i < count; ++i) {
    QElapsedTimer clock;
    clock.start();
    bar->setValue(bar->value() + (i % 2 == 0 ? 1 : -1) * bar->pageStep());
    QApplication::processEvents();
    memo->viewport()->repaint();
    times.push_back(Ms(clock));
  }
  return times;
}

void Run(const QString& dir) {
  bench::BenchEditor editor(dir);
  ui::TFormMain& main = editor.main;
  main.Item("MenuItemUndoRedoEnableOnEachCharacter")->setChecked(false);
  ui::TMemo* memo = main.MemoMain();
  const QString text = MakeText(5 * 1024 * 1024);
  memo->setPlainText(text);
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(static_cast<int>(text.size() / 2));
  memo->setTextCursor(cursor);
  memo->ensureCursorVisible();
  QApplication::processEvents();
  ui::TFindDialog* dialog = main.FindDialog();
  const auto* marker = memo->findChild<ui::MatchHighlighter*>(QStringLiteral("FindMarks"));
  if (marker == nullptr) return;

  std::printf("find marks, 5 MiB document (%lld characters), caret in the middle:\n",
              static_cast<long long>(text.size()));
  for (const char* search : {"o", "fox", "qqq"}) {
    std::vector<double> off, on;
    int marks = 0;
    for (int round = 0; round < 5; ++round) {
      dialog->hide();
      QApplication::processEvents();
      PressKeys(memo, 2);
      for (double t : PressKeys(memo, 40)) off.push_back(t);
      main.MenuItemFindClick();
      dialog->SetFindText(QString::fromLatin1(search));
      QApplication::processEvents();
      PressKeys(memo, 2);
      for (double t : PressKeys(memo, 40)) on.push_back(t);
      marks = static_cast<int>(marker->Marks().size());
    }
    std::printf("  key press, search \"%s\" (%d marks), 5 rounds of 40 presses each way: marked median %.3f ms, "
                "p95 %.3f ms; anchor, dialog closed: median %.3f ms, p95 %.3f ms -> ratio %.2f, %+.3f ms per press\n",
                search, marks, Median(on), Percentile(on, 0.95), Median(off), Percentile(off, 0.95),
                Median(on) / Median(off), Median(on) - Median(off));
  }

  // One refresh alone, dense search text, taking turns between two texts so that each
  // refresh makes all its marks anew and the layer repaints the view.
  std::vector<double> refresh;
  for (int i = 0; i < 100; ++i) {
    QElapsedTimer clock;
    clock.start();
    dialog->SetFindText(i % 2 == 0 ? QStringLiteral("o") : QStringLiteral("e"));
    QApplication::processEvents();
    refresh.push_back(Ms(clock));
  }
  QElapsedTimer whole;
  whole.start();
  const std::u32string all = ui::ToCodePoints(ui::WidgetRawText(*memo));
  const std::size_t everyMatch = ui::MatchStarts(all, U"o", false).size();
  std::vector<QTextCursor> everything;
  everything.reserve(everyMatch);
  for (std::size_t i = 0; i < everyMatch; ++i) everything.emplace_back(memo->document());
  const double wholeMs = Ms(whole);
  std::printf("  one refresh of the marks with its repaint, search \"o\" and \"e\" in turn: median %.3f ms, p95 %.3f ms; anchor, only finding the %zu "
              "matches of the whole document and making a cursor for each: %.1f ms -> ratio %.3f\n",
              Median(refresh), Percentile(refresh, 0.95), everyMatch, wholeMs, Median(refresh) / wholeMs);

  std::vector<double> scrollOn = ScrollPages(memo, 100);
  dialog->hide();
  QApplication::processEvents();
  std::vector<double> scrollOff = ScrollPages(memo, 100);
  std::printf("  page scroll, 100 pages: marked median %.3f ms, p95 %.3f ms; anchor, dialog closed: median %.3f ms, "
              "p95 %.3f ms -> ratio %.2f\n",
              Median(scrollOn), Percentile(scrollOn, 0.95), Median(scrollOff), Percentile(scrollOff, 0.95),
              Median(scrollOn) / Median(scrollOff));
  main.MarkSaved();
  main.close();
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  Run(dir.path() + QLatin1Char('/'));
  return 0;
}
