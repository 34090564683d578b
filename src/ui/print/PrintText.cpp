// Printing of the editor text: header, wrapping, page layout and the print job.
#include "ui/print/PrintText.h"

#include "ui/seam/Prompt.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace lockleaf::ui {

namespace {

// The first character of a short format that is not part of a field or a blank.
QChar FirstSeparator(const QString& format, QStringView fieldLetters, QChar fallback) {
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
  return when.toString(pattern);
}

QString MakePrintHeader(const PageSetupValues& setup, int pageNumber, const QString& savePath,
                        const QDateTime& now, const QLocale& locale) {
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

// The rules visit the characters one by one, keeping a piece that is always the
// run line[s..i-1] of the line: a character is appended while the run up to it
// stays narrower than W, a space remembers the run before it as the head, and
// the first character that does not fit ends an output line (at the head when
// there is one) and becomes pending, that is, the first character of the next run
// without a test of its own. Measuring every prefix costs one text shaping per
// character; as a run only grows wider character by character, the first
// character that does not fit is found by a search instead, with the same result.
// The search starts where the per-character advances (when given) put the end of
// the piece and gallops from there (1, 2, 4, ... characters) before it bisects, so
// a good guess costs two measures and no search measures much more than the piece
// it finds: the cost of a line grows with its length, not with its square.
QStringList WrapLine(const QString& line, int printableWidth, const WidthMeasure& width,
                     const AdvanceHint& advance) {
  // A short line is measured whole first, as the rules do; a long one seldom fits,
  // and its first search below tells the same (every prefix of a fitting line fits)
  // without measuring the whole of it once more.
  constexpr qsizetype kShortLine = 256;
  if (line.size() <= kShortLine && width(line) < printableWidth) return {line};

  // UTF-16 offsets of the code points, so that runs never split a surrogate pair.
  std::vector<qsizetype> at;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (!(line[i].isLowSurrogate() && i > 0 && line[i - 1].isHighSurrogate())) at.push_back(i);
  }
  const auto n = static_cast<qsizetype>(at.size());
  at.push_back(line.size());
  const auto run = [&](qsizetype from, qsizetype to) {  // code points from..to-1
    return line.mid(at[from], at[to] - at[from]);
  };
  const auto isSpace = [&](qsizetype i) { return line[at[i]] == u' '; };
  // Sums of the hinted advances: ends[i] is the estimated width of code points 0..i-1.
  std::vector<long long> ends;
  if (advance) {
    ends.reserve(static_cast<std::size_t>(n) + 1);
    ends.push_back(0);
    for (qsizetype i = 0; i < n; ++i) {
      const char32_t cp = line[at[i]].isHighSurrogate() && at[i + 1] - at[i] == 2
                              ? QChar::surrogateToUcs4(line[at[i]], line[at[i] + 1])
                              : line[at[i]].unicode();
      ends.push_back(ends.back() + std::max(0, advance(cp)));
    }
  }

  QStringList out;
  qsizetype start = 0;      // first code point of the piece
  qsizetype firstTest = 0;  // the pending character before it was taken untested
  while (true) {
    // The first character i >= firstTest for which the run start..i is not narrower than W.
    const auto fits = [&](qsizetype i) { return width(run(start, i + 1)) < printableWidth; };
    qsizetype guess = firstTest;
    if (!ends.empty()) {
      const auto limit = ends[static_cast<std::size_t>(start)] + printableWidth;
      const auto past = std::lower_bound(ends.begin() + firstTest + 1, ends.end(), limit);
      guess = static_cast<qsizetype>(past - ends.begin()) - 1;
    }
    qsizetype lo = firstTest;  // every character before lo fits
    qsizetype hi = n;          // the answer; hi < n does not fit
    if (firstTest < n) {
      const qsizetype probe = std::clamp(guess, firstTest, n - 1);
      if (fits(probe)) {
        lo = probe + 1;
        for (qsizetype step = 1; lo < n; step *= 2) {
          const qsizetype next = std::min(lo + step - 1, n - 1);
          if (!fits(next)) {
            hi = next;
            break;
          }
          lo = next + 1;
        }
      } else {
        hi = probe;
        for (qsizetype step = 1; hi - step >= lo; step *= 2) {
          if (fits(hi - step)) {
            lo = hi - step + 1;
            break;
          }
          hi -= step;
        }
        // A hint that guesses far too long would make every probe measure far too
        // much; the rest of the line goes without it.
        if (probe - hi > 8) ends.clear();
      }
    }
    while (lo < hi) {
      const qsizetype mid = lo + (hi - lo) / 2;
      if (fits(mid)) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    const qsizetype stop = lo;  // n when everything left fits
    if (stop == n && start == 0) return {line};  // the whole line fits: kept as it is
    // The last space visited in this run, the failing character included.
    qsizetype space = -1;
    for (qsizetype i = std::min(stop, n - 1); i >= firstTest; --i) {
      if (isSpace(i)) {
        space = i;
        break;
      }
    }
    if (stop == n) {
      QString piece = run(start, n);
      if (!piece.isEmpty()) {
        if (piece.startsWith(u' ')) piece.remove(0, 1);
        out << piece;
      }
      return out;
    }
    if (space > start) {
      out << run(start, space);  // the head; the space starts the next piece
      start = space;
    } else {
      out << run(start, stop);
      start = stop;
    }
    firstTest = stop + 1;
  }
}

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

PageFlow::PageFlow(std::function<QString(int)> header, int lineStep, int pageHeight, int marginTop,
                   int marginBottom)
    : header_(std::move(header)), step_(lineStep), limit_(pageHeight - (marginTop + marginBottom + 10)) {}

PageFlow::Place PageFlow::Next() {
  Place place;
  if (newPage_) {
    place.newPage = true;
    place.header = header_(page_);
    if (!place.header.isEmpty()) {
      place.headerY = y_;
      y_ += step_;
    }
  }
  newPage_ = false;
  place.page = page_;
  place.y = y_;
  y_ += step_;
  if (y_ >= limit_) {
    ++page_;
    newPage_ = true;
    y_ = 0;
  }
  return place;
}

std::vector<PrintedPage> LayoutPages(const QStringList& lines,
                                     const std::function<QString(int)>& header, int lineStep,
                                     int pageHeight, int marginTop, int marginBottom) {
  std::vector<PrintedPage> pages;
  PageFlow flow(header, lineStep, pageHeight, marginTop, marginBottom);
  for (const QString& line : lines) {
    const PageFlow::Place place = flow.Next();
    if (place.newPage) {
      pages.push_back(PrintedPage{place.page, {}});
      if (!place.header.isEmpty()) pages.back().lines.push_back({place.headerY, place.header});
    }
    pages.back().lines.push_back({place.y, line});
  }
  return pages;
}

std::unique_ptr<ShapedLine> ShapeShortLine(const QString& line, const QFont& font, const QPaintDevice& device) {
  constexpr qsizetype kShortLine = 256;  // as WrapLine's
  if (line.isEmpty() || line.size() > kShortLine) return nullptr;
  for (const QChar c : line) {
    if (c.unicode() < 0x20 || c.unicode() > 0x7E) return nullptr;
  }
  auto shaped = std::make_unique<ShapedLine>(line, font, &device);
  shaped->layout.setCacheEnabled(true);
  shaped->layout.beginLayout();
  const QTextLine one = shaped->layout.createLine();
  shaped->layout.endLayout();  // the one line takes the whole text
  shaped->width = qRound(one.horizontalAdvance());
  return shaped;
}

int RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double fraction = value - floor;
  auto result = static_cast<long long>(floor);
  if (fraction > 0.5 || (fraction == 0.5 && (result % 2 != 0))) ++result;
  return static_cast<int>(result);
}

int TextWidth(const QFontMetrics& metrics, const QString& text) {
  // Qt keeps advances in 26.6 fixed point, which overflows past about 33 million
  // dots: long texts are measured in chunks of whole code points and summed.
  constexpr qsizetype kChunk = 1024;
  if (text.size() <= kChunk) return metrics.horizontalAdvance(text);
  long long sum = 0;
  for (qsizetype from = 0; from < text.size();) {
    qsizetype length = std::min(kChunk, text.size() - from);
    if (from + length < text.size() && text[from + length - 1].isHighSurrogate()) --length;
    sum += metrics.horizontalAdvance(text.mid(from, length));
    if (sum >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    from += length;
  }
  return static_cast<int>(sum);
}

bool MarginsLeaveRoom(const PageSetupValues& s, double pageWidthInches, double pageHeightInches) {
  for (const double m : {s.marginLeft, s.marginRight, s.marginTop, s.marginBottom}) {
    if (!std::isfinite(m)) return false;
  }
  return pageWidthInches - s.marginLeft - s.marginRight > 0 && pageHeightInches - s.marginTop - s.marginBottom > 0;
}

bool MarginsLeaveRoom(const PageSetupValues& s, const QPrinter& printer) {
  const double dpi = printer.resolution();
  if (dpi <= 0) return false;
  return MarginsLeaveRoom(s, printer.width() / dpi, (printer.height() - 10) / dpi);
}

bool PrintText(QPrinter& printer, const PrintRequest& request) {
  if (!MarginsLeaveRoom(request.setup, printer)) return false;
  printer.setDocName(QStringLiteral("File :") + request.savePath);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  painter.setFont(request.font);
  painter.setPen(request.color);

  const auto& s = request.setup;
  const int left = static_cast<int>(s.marginLeft * printer.resolution());
  const int right = static_cast<int>(s.marginRight * printer.resolution());
  const int top = static_cast<int>(s.marginTop * printer.resolution());
  const int bottom = static_cast<int>(s.marginBottom * printer.resolution());
  const int printableWidth = printer.width() - left - right;

  const QFontMetrics metrics(painter.font(), &printer);
  const WidthMeasure measure = [&metrics](const QString& t) { return TextWidth(metrics, t); };
  QHash<char32_t, int> advances;
  const AdvanceHint hint = [&metrics, &advances](char32_t cp) {
    auto known = advances.constFind(cp);
    if (known == advances.cend()) known = advances.insert(cp, metrics.horizontalAdvance(QString::fromUcs4(&cp, 1)));
    return *known;
  };
  const int lineStep = RoundHalfEven(metrics.height() * 1.2);
  const auto header = [&](int page) {
    return MakePrintHeader(s, page, request.savePath, request.clock(), request.locale);
  };
  // Each line is drawn as soon as it is placed, so that no page holds its text longer.
  PageFlow flow(header, lineStep, printer.height(), top, bottom);
  const int ascent = metrics.ascent();
  bool firstPage = true;
  const auto place = [&](const QString& text, const QTextLayout* shaped) {
    const PageFlow::Place at = flow.Next();
    if (at.newPage) {
      if (!firstPage) printer.newPage();
      firstPage = false;
      if (!at.header.isEmpty()) painter.drawText(left, top + at.headerY + ascent, at.header);
    }
    if (shaped == nullptr) {
      painter.drawText(left, top + at.y + ascent, text);
    } else {
      // The same baseline as drawText's: the layout puts its line's ascent below the point.
      const QTextLine line = shaped->lineAt(0);
      shaped->draw(&painter, QPointF(left, top + at.y + ascent - line.ascent()));
    }
  };
  for (const QString& line : EditorLines(request.text)) {
    // A short plain line is shaped once, to measure it and to draw it (see ShapedLine).
    if (const std::unique_ptr<ShapedLine> shaped = ShapeShortLine(line, painter.font(), printer)) {
      if (shaped->width < printableWidth) {
        place(line, &shaped->layout);
        continue;
      }
    }
    for (const QString& piece : WrapLine(line, printableWidth, measure, hint)) place(piece, nullptr);
  }
  return painter.end();
}

bool PrintCommand(Prompt& prompt, QPrinter& printer, const PrintRequest& request) {
  if (request.text.trimmed().isEmpty()) {
    prompt.Information(QStringLiteral("The document is empty: nothing was printed."));
    return false;
  }
  if (!prompt.ConfirmPrint(printer)) return false;
  if (!MarginsLeaveRoom(request.setup, printer)) {
    prompt.Warning(QString::fromLatin1(kNoRoomToPrint));
    return false;
  }
  if (!PrintText(printer, request)) {
    const QString where = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    prompt.Error(QStringLiteral("The print job could not be started or finished on ") + where);
    return false;
  }
  return true;
}

}  // namespace lockleaf::ui
