// Printing of the editor text: header, wrapping, page layout and the print job.
#include "ui/PrintText.h"

#include "ui/Prompt.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <cmath>
#include <optional>

namespace lockleaf::ui {

namespace {

// The first character of a short format that is not part of a field or a blank.
QChar FirstSeparator(const QString& format, QStringView fieldLetters, QChar fallback) {
  // Quotes are skipped because they only enclose literal text in a Qt format. "dd.MM.yy" gives
  // '.', and a format with nothing but fields and blanks gives the fallback.
  for (const QChar c : format) {
    if (!fieldLetters.contains(c) && !c.isSpace() && c != u'\'') return c;
  }
  return fallback;
}

}  // namespace

QChar LocaleDateSeparator(const QLocale& locale) {
  return FirstSeparator(locale.dateFormat(QLocale::ShortFormat), u"dMy", u'/');
}

QChar LocaleTimeSeparator(const QLocale& locale) {
  return FirstSeparator(locale.timeFormat(QLocale::ShortFormat), u"hHmsaApPtz", u':');
}

QString FormatHeaderDateTime(const QDateTime& when, const QLocale& locale) {
  const QString t = LocaleTimeSeparator(locale);
  const QString d = LocaleDateSeparator(locale);
  // Quoted so that a separator that is itself a format letter stays literal.
  const QString pattern = QStringLiteral("hh'%1'mm'%1'ss.zzz MM'%2'dd'%2'yyyy ").arg(t, d);
  // With ':' and '/' this gives "09:05:07.042 03/14/2025 ", trailing blank included.
  return when.toString(pattern);
}

QString MakePrintHeader(const PageSetupValues& setup, int pageNumber, const QString& savePath,
                        const QDateTime& now, const QLocale& locale) {
  // The separator stays empty until a part has been added, so the header never starts with a dash:
  // "Page : 3 - notes.txt".
  QString header;
  QString separator;
  if (setup.headerPageNumber) {
    header += separator + QStringLiteral("Page : ") + QString::number(pageNumber);
    separator = QStringLiteral(" - ");
  }
  if (setup.headerFilename) {
    header += separator + (savePath.isEmpty() ? QString() : QFileInfo(savePath).fileName());
    separator = QStringLiteral(" - ");
  }
  if (setup.headerDateTime) {
    header += separator + FormatHeaderDateTime(now, locale);
    separator = QStringLiteral(" - ");
  }
  if (setup.headerTitle) header += separator + setup.headerTitleText;
  return header;
}

// Breaks at the last space that fits, or inside a word when there is none. With one unit per
// character and a width of 6, "aa bb cc" gives "aa bb" and "cc", while "abcdefgh" gives "abcde"
// and "fgh".
QStringList WrapLine(const QString& line, int printableWidth, const WidthMeasure& width) {
  if (width(line) < printableWidth) return {line};

  QStringList out;
  QString piece;
  QString head;
  std::optional<QString> pending;
  // Walking code points rather than QChars keeps a surrogate pair from being split across two
  // lines.
  const QList<uint> codePoints = line.toUcs4();
  for (const uint cp : codePoints) {
    const char32_t c32 = cp;
    const QString c = QString::fromUcs4(&c32, 1);
    // The character that did not fit last time starts the new piece, ahead of the current one.
    if (pending) {
      piece += *pending;
      pending.reset();
    }
    // Taken before the space is added, so the emitted line does not end in it.
    if (c == u' ') head = piece;
    if (width(piece + c) < printableWidth) {
      piece += c;
    } else if (!head.isEmpty()) {
      out << head;
      piece.remove(0, head.size());  // keeps the space and what followed it
      head.clear();
      pending = c;
    } else {
      out << piece;
      piece.clear();
      pending = c;
    }
  }
  // An overflow on the very last character has no next round to add it.
  if (pending) piece += *pending;
  if (!piece.isEmpty()) {
    if (piece.startsWith(u' ')) piece.remove(0, 1);
    out << piece;
  }
  return out;
}

// A final break adds no extra line: "a\n" is one line, "a\n\nb" is three, and empty text is none.
QStringList EditorLines(const QString& text) {
  QStringList lines;
  QString current;
  bool open = false;  // a line has started since the last break
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\r' || c == u'\n') {
      lines << current;
      current.clear();
      open = false;
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else {
      current += c;
      open = true;
    }
  }
  if (open) lines << current;
  return lines;
}

// A page is opened only when a line is waiting for it, so no blank page ends the job. Positions
// are relative to the top margin.
std::vector<PrintedPage> LayoutPages(const QStringList& lines,
                                     const std::function<QString(int)>& header, int lineStep,
                                     int pageHeight, int marginTop, int marginBottom) {
  std::vector<PrintedPage> pages;
  int page = 1;
  int y = 0;
  bool newPage = true;
  const int limit = pageHeight - (marginTop + marginBottom + 10);
  for (const QString& line : lines) {
    if (newPage) {
      pages.push_back(PrintedPage{page, {}});
      const QString h = header(page);
      if (!h.isEmpty()) {
        pages.back().lines.push_back({y, h});
        y += lineStep;
      }
    }
    newPage = false;
    pages.back().lines.push_back({y, line});
    y += lineStep;
    // Checked after placing, so every page takes at least one line even if the limit is tiny. With
    // height 1000, margins of 100 and a step of 100, the limit is 790: a header at 0 leaves room
    // for seven lines, at 100 to 700.
    if (y >= limit) {
      ++page;
      newPage = true;
      y = 0;
    }
  }
  return pages;
}

// Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  auto result = static_cast<long long>(floor);
  if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
  return static_cast<int>(result);
}

bool PrintText(QPrinter& printer, const PrintRequest& request) {
  printer.setDocName(QStringLiteral("File :") + request.savePath);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  painter.setFont(request.font);
  painter.setPen(request.color);

  const auto& s = request.setup;
  // Margins are in inches, as resolution() is dots per inch: 0.5 at 600 dpi is 300.
  const int left = static_cast<int>(s.marginLeft * printer.resolution());
  const int right = static_cast<int>(s.marginRight * printer.resolution());
  const int top = static_cast<int>(s.marginTop * printer.resolution());
  const int bottom = static_cast<int>(s.marginBottom * printer.resolution());
  const int printableWidth = printer.width() - left - right;

  // Measured for the printer, not the screen, so that the wrapping matches what is drawn.
  const QFontMetrics metrics(painter.font(), &printer);
  const WidthMeasure measure = [&metrics](const QString& t) { return metrics.horizontalAdvance(t); };
  QStringList output;
  for (const QString& line : EditorLines(request.text)) output << WrapLine(line, printableWidth, measure);

  const int lineStep = RoundHalfEven(metrics.height() * 1.2);
  // The clock is read once per page during layout, before anything is drawn.
  const auto header = [&](int page) {
    return MakePrintHeader(s, page, request.savePath, request.clock(), request.locale);
  };
  const auto pages = LayoutPages(output, header, lineStep, printer.height(), top, bottom);
  const int ascent = metrics.ascent();
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // begin() has already opened the first page.
    if (i > 0) printer.newPage();
    for (const PlacedLine& placed : pages[i].lines) {
      // drawText takes the baseline, hence the added ascent.
      painter.drawText(left, top + placed.y + ascent, placed.text);
    }
  }
  return painter.end();
}

// False means either that the prompt was not confirmed, and nothing was printed, or that the job
// failed.
bool PrintCommand(Prompt& prompt, QPrinter& printer, const PrintRequest& request) {
  if (!prompt.ConfirmPrint(printer)) return false;
  return PrintText(printer, request);
}

}  // namespace lockleaf::ui
