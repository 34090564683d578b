// What the editor benchmarks share: medians and percentiles of timings, a large text
// of ordinary lines, the program with its main window shown at one size, and key
// presses timed from the event to the repainted editor.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QString>

#include <algorithm>
#include <vector>

#include "pubkey/Random.h"
#include "ui/document/EditorWidgets.h"
#include "ui/seam/Prompt.h"
#include "ui/shell/FormMain.h"
#include "ui/shell/Program.h"

namespace lockleaf::bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

inline double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

inline double Ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The program on a scripted prompt, its main window shown at 1000x700.
struct BenchEditor {
  explicit BenchEditor(const QString& dir) : program(dir, prompt, random), main(program.Main()) {
    main.resize(1000, 700);
    main.show();
  }
  ui::ScriptedPrompt prompt;
  pubkey::SeededRandom random{1};
  ui::Program program;
  ui::TFormMain& main;
};

// Lines of about 80 characters until the UTF-8 size reaches `bytes`.
inline QString MakeText(qsizetype bytes) {
  QString text;
  text.reserve(bytes);
  for (int i = 0; text.size() < bytes; ++i) {
    text += QStringLiteral("%1 The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs.\n")
                .arg(i, 7, 10, QLatin1Char('0'));
  }
  return text;
}

// Milliseconds from each key event until the editor has applied it and repainted.
inline std::vector<double> PressKeys(ui::TMemo* memo, int count) {
  std::vector<double> times;
  const QString letters = QStringLiteral("abcdefghij klmnopqrst");
  for (int i = 0; i < count; ++i) {
    const QString ch = letters.mid(i % letters.size(), 1);
    const int key = ch == QStringLiteral(" ") ? Qt::Key_Space : Qt::Key_A + (ch[0].unicode() - 'a');
    QElapsedTimer clock;
    clock.start();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, ch);
    QApplication::sendEvent(memo, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, ch);
    QApplication::sendEvent(memo, &release);
    QApplication::processEvents();
    times.push_back(Ms(clock));
  }
  return times;
}

}  // namespace lockleaf::bench
