// Printing a 200-page document to PDF: our PrintText against Qt's own document
// printing (QTextDocument::print) of the same text on the same printer, in one run;
// then one line of 1 MB without a space, which must wrap in time linear in its length.
// Usage: print_bench [runs]   (median of the runs, default 5; the long line runs once)
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "ui/print/PrintText.h"

using namespace lockleaf::ui;

namespace {

double MedianMs(int runs, const std::function<void()>& job) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer clock;
    clock.start();
    job();
    times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void SetUp(QPrinter& printer, const QString& file) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

QString PdfPages(const QString& file) {
  if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty()) return QStringLiteral("?");
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {file});
  p.waitForFinished(30000);
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
    if (line.startsWith(QStringLiteral("Pages:"))) return line.mid(6).trimmed();
  }
  return QStringLiteral("?");
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  QTemporaryDir dir;
  const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
  const QString theirs = dir.filePath(QStringLiteral("qt.pdf"));

  PrintRequest request;
  request.font = QFont(QStringLiteral("DejaVu Sans"), 10);
  request.setup.marginLeft = request.setup.marginRight = 0.75;
  request.setup.marginTop = request.setup.marginBottom = 0.75;
  request.setup.headerPageNumber = true;
  request.setup.headerDateTime = true;
  request.setup.headerTitle = true;
  request.setup.headerTitleText = QStringLiteral("Benchmark");
  request.savePath = QStringLiteral("report.xml");

  // Paragraphs of words, every third one long enough to wrap, until the layout
  // holds exactly 200 pages.
  QPrinter probe(QPrinter::HighResolution);
  SetUp(probe, dir.filePath(QStringLiteral("probe.pdf")));
  const QFontMetrics metrics(request.font, &probe);
  const int dpi = probe.resolution();
  const int width = probe.width() - 2 * static_cast<int>(0.75 * dpi);
  const WidthMeasure measure = [&metrics](const QString& t) { return metrics.horizontalAdvance(t); };
  const int step = RoundHalfEven(metrics.height() * 1.2);
  const int margin = static_cast<int>(0.75 * dpi);
  const auto header = [](int page) { return QStringLiteral("Page : %1 - header").arg(page); };
  QStringList filler;
  for (int i = 0; i < 400; ++i) filler << QString::number(i);
  const int perPage =
      static_cast<int>(LayoutPages(filler, header, step, probe.height(), margin, margin).front().lines.size()) - 1;

  QStringList editorLines;
  int outputLines = 0;
  for (int i = 0; outputLines < 200 * perPage; ++i) {
    QString line = QStringLiteral("Paragraph %1: the quick brown fox jumps over the lazy dog").arg(i);
    if (i % 3 == 0) line += QStringLiteral(" and then keeps running across the field until evening").repeated(4);
    const int wrapped = static_cast<int>(WrapLine(line, width, measure).size());
    if (outputLines + wrapped > 200 * perPage) line = QStringLiteral("end");
    editorLines << line;
    outputLines += line == QStringLiteral("end") ? 1 : wrapped;
  }
  request.text = editorLines.join(QStringLiteral("\r\n"));

  const double oursMs = MedianMs(runs, [&] {
    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, ours);
    PrintText(printer, request);
  });
  const double qtMs = MedianMs(runs, [&] {
    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, theirs);
    printer.setPageMargins(QMarginsF(0.75, 0.75, 0.75, 0.75), QPageLayout::Inch);
    QTextDocument document;
    document.setDefaultFont(request.font);
    document.setPlainText(editorLines.join(u'\n'));
    document.print(&printer);
  });
  std::printf("document: %lld editor lines, %d output lines, %d lines per page\n",
              static_cast<long long>(editorLines.size()), outputLines, perPage);
  std::printf("PrintText to PDF            : %9.1f ms  (%s pages, median of %d)\n", oursMs,
              qPrintable(PdfPages(ours)), runs);
  std::printf("QTextDocument::print to PDF : %9.1f ms  (%s pages, median of %d)\n", qtMs,
              qPrintable(PdfPages(theirs)), runs);
  std::printf("ratio ours / Qt             : %9.2f\n", oursMs / qtMs);

  // One 1 MB line without a space, cut at the character that no longer fits.
  PrintRequest longLine = request;
  longLine.text = QString(1 << 20, u'x');
  const QString longPdf = dir.filePath(QStringLiteral("long.pdf"));
  // The processor time is given too: on a shared machine the wall time also counts
  // the time other programs had the processor.
  const std::clock_t cpuStart = std::clock();
  const double longMs = MedianMs(1, [&] {
    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, longPdf);
    PrintText(printer, longLine);
  });
  const double longCpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  std::printf("1 MB line to PDF            : %9.1f ms  (%.1f ms processor time, %s pages; limit 2000 ms)\n",
              longMs, longCpuMs, qPrintable(PdfPages(longPdf)));
  return 0;
}
