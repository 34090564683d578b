// Printing a 200-page document to PDF: our PrintText against Qt's own document printing
// (QTextDocument::print) of text of the same kind on the same printer, in one run. The
// anchor lays text out by its own rules (its own line height, margins and page number), so
// its text is cut to the length that gives it 200 pages too; both page counts are read
// from the PDF files and printed. One untimed job of each first (fonts, caches), then
// rounds in which the two take turns, which goes first alternating; medians of the rounds.
// Then one line of 1 MB without a space, which must wrap in time linear in its length.
// Usage: print_bench [rounds]   (default 7; the long line runs once)
#include <QApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPrinter>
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

double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double TimeMs(const std::function<void()>& job) {
  QElapsedTimer clock;
  clock.start();
  job();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Pages of a PDF that Qt wrote: its page objects, one "/Type /Page" each.
int PdfPageCount(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return -1;
  const QByteArray pdf = f.readAll();
  int pages = 0;
  for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1)) {
    if (at + 11 >= pdf.size() || pdf[at + 11] != 's') ++pages;
  }
  return pages;
}

QString Paragraph(int i) {
  QString line = QStringLiteral("Paragraph %1: the quick brown fox jumps over the lazy dog").arg(i);
  if (i % 3 == 0) line += QStringLiteral(" and then keeps running across the field until evening").repeated(4);
  return line;
}

void SetUp(QPrinter& printer, const QString& file) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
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
    QString line = Paragraph(i);
    const int wrapped = static_cast<int>(WrapLine(line, width, measure).size());
    if (outputLines + wrapped > 200 * perPage) line = QStringLiteral("end");
    editorLines << line;
    outputLines += line == QStringLiteral("end") ? 1 : wrapped;
  }
  request.text = editorLines.join(QStringLiteral("\r\n"));

  const auto printOurs = [&] {
    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, ours);
    PrintText(printer, request);
  };
  QString anchorText;
  const auto printAnchor = [&] {
    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, theirs);
    printer.setPageMargins(QMarginsF(0.75, 0.75, 0.75, 0.75), QPageLayout::Inch);
    QTextDocument document;
    document.setDefaultFont(request.font);
    document.setPlainText(anchorText);
    document.print(&printer);
  };
  // The anchor's paragraphs: as many as give it 200 pages (its pages grow with them).
  int anchorParagraphs = static_cast<int>(editorLines.size());
  int anchorPages = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    QStringList lines;
    for (int i = 0; i < anchorParagraphs; ++i) lines << Paragraph(i);
    anchorText = lines.join(u'\n');
    printAnchor();
    anchorPages = PdfPageCount(theirs);
    if (anchorPages == 200 || anchorPages <= 0) break;
    const int next = static_cast<int>(static_cast<long long>(anchorParagraphs) * 200 / anchorPages);
    anchorParagraphs = next == anchorParagraphs ? anchorParagraphs + (anchorPages < 200 ? 3 : -3) : next;
  }

  printOurs();  // untimed: the anchor printed above already
  std::vector<double> oursMs, qtMs, ratios;
  for (int round = 0; round < runs; ++round) {
    double a = 0, b = 0;
    if (round % 2 == 0) {
      a = TimeMs(printOurs);
      b = TimeMs(printAnchor);
    } else {
      b = TimeMs(printAnchor);
      a = TimeMs(printOurs);
    }
    oursMs.push_back(a);
    qtMs.push_back(b);
    ratios.push_back(a / b);
  }
  const int ourPages = PdfPageCount(ours);
  anchorPages = PdfPageCount(theirs);
  std::printf("document: %lld editor lines, %d output lines, %d lines per page; anchor: %d paragraphs\n",
              static_cast<long long>(editorLines.size()), outputLines, perPage, anchorParagraphs);
  std::printf("PrintText to PDF            : %9.1f ms  (%d pages, median of %d rounds)\n", Median(oursMs), ourPages,
              runs);
  std::printf("QTextDocument::print to PDF : %9.1f ms  (%d pages, median of %d rounds)\n", Median(qtMs),
              anchorPages, runs);
  std::printf("ratio ours / Qt             : %9.2f  (median of the rounds' ratios %.2f, highest %.2f)%s\n",
              Median(oursMs) / Median(qtMs), Median(ratios), *std::max_element(ratios.begin(), ratios.end()),
              ourPages == anchorPages ? "" : "  PAGE COUNTS DIFFER");

  // One 1 MB line without a space, cut at the character that no longer fits.
  PrintRequest longLine = request;
  longLine.text = QString(1 << 20, u'x');
  const QString longPdf = dir.filePath(QStringLiteral("long.pdf"));
  // The processor time is given too: on a shared machine the wall time also counts
  // the time other programs had the processor.
  const std::clock_t cpuStart = std::clock();
  const double longMs = TimeMs([&] {
    QPrinter printer(QPrinter::HighResolution);
    SetUp(printer, longPdf);
    PrintText(printer, longLine);
  });
  const double longCpuMs = 1000.0 * static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  std::printf("1 MB line to PDF            : %9.1f ms  (%.1f ms processor time, %d pages; limit 2000 ms)\n",
              longMs, longCpuMs, PdfPageCount(longPdf));
  return 0;
}
