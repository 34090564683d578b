// Printing: the header, the wrapping against a fixed-width measure, the page
// layout, and whole print jobs written to PDF and read back with poppler's tools.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <limits>

#include "ui/print/PrintText.h"
#include "ui/seam/Prompt.h"

namespace lockleaf::ui {
namespace {

// Every character is 10 units wide; counts code points, not UTF-16 units.
int FixedWidth(const QString& text) { return static_cast<int>(text.toUcs4().size()) * 10; }

struct WrapCase {
  const char* name;
  QString line;
  // The limit in the units of the measure. A piece has to be strictly narrower than this, so with
  // 10 units per character a width of 50 holds four characters, not five.
  int width;
  QStringList expected;
};

TEST(PrintWrap, SplitsLinesAsTheRulesSay) {
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");  // outside the BMP
  // Take "aaa bbb ccc ddd" at 80, where at most seven characters fit. "aaa bbb" goes out at the
  // second space, the next piece starts with that space and breaks as " ccc", and the rest, "
  // ddd", is the last piece and drops its leading space.
  const WrapCase cases[] = {
      {"short line stays whole", "abc", 100, {"abc"}},
      {"empty line is one output line", "", 100, {""}},
      {"line exactly as wide as W is wrapped", "abcde", 50, {"abcd", "e"}},
      {"word longer than W is cut, last char kept", "abcdefghij", 40, {"abc", "def", "ghi", "j"}},
      {"break at the last space that fits", "aa bb cc", 60, {"aa bb", "cc"}},
      {"continuation keeps its space, last piece loses one",
       "aaa bbb ccc ddd", 80, {"aaa bbb", " ccc", "ddd"}},
      {"word too long after a break keeps the space before it", "ab cdefgh", 50,
       {"ab", " cde", "fgh"}},
      {"code points are not split", smile.repeated(5), 30,
       {smile.repeated(2), smile.repeated(2), smile}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(WrapLine(c.line, c.width, FixedWidth), c.expected) << c.name;
  }
}

// The rules exactly as written, one character at a time: the reference that the
// faster wrapping must agree with.
QStringList WrapLineOneByOne(const QString& line, int w, const WidthMeasure& width) {
  // A line that fits is returned untouched, leading blanks included. An empty line also leaves
  // here, as one empty entry, provided the width is above zero.
  if (width(line) < w) return {line};
  QStringList out;
  // The piece is the output line being built, head is the part of it before its latest space, and
  // pending is the character that did not fit and opens the next round.
  QString piece, head, pending;
  for (const uint cp : line.toUcs4()) {
    const char32_t c32 = cp;
    const QString c = QString::fromUcs4(&c32, 1);
    // The carried character goes in without being measured, which keeps the loop moving even if
    // one character is wider than the limit. For "VV" with 8 units each and a limit of 5 the
    // result is an empty piece, then "V" and "V".
    piece += pending;
    pending.clear();
    // This is set before the space itself is measured, so a space that no longer fits still marks
    // a break just in front of it. A space at the very start of a piece leaves head empty and so
    // offers no break.
    if (c == u' ') head = piece;
    if (width(piece + c) < w) {
      piece += c;
    } else if (!head.isEmpty()) {
      out << head;
      // What follows the break stays in the piece, beginning with the space, and the character
      // that did not fit is added after it in the next round. That is how a continuation keeps its
      // space.
      piece.remove(0, head.size());
      head.clear();
      pending = c;
    } else {
      // With no space to break at, the word is cut. "abcdefghij" at 40 gives "abc", because "abcd"
      // would measure exactly 40, and "d" is carried into the next piece.
      out << piece;
      piece.clear();
      pending = c;
    }
  }
  // A character set aside in the last round has had no later round to put it back, so it would be
  // lost without this.
  piece += pending;
  if (!piece.isEmpty()) {
    // Only the last piece loses a space, and just one. The emptiness test comes before the
    // removal, so a last piece made of a single space still yields an empty output line.
    if (piece.startsWith(u' ')) piece.remove(0, 1);
    out << piece;
  }
  return out;
}

TEST(PrintWrap, AgreesWithTheRulesOneCharacterAtATime) {
  // Widths that are not additive (a kerned pair is narrower), as real fonts measure.
  const WidthMeasure kerned = [](const QString& t) {
    const QList<uint> cps = t.toUcs4();
    int w = 0;
    for (qsizetype i = 0; i < cps.size(); ++i) {
      w += cps[i] == u' ' ? 4 : (cps[i] == u'W' ? 15 : (cps[i] > 0xFFFF ? 12 : 8));
      // "AV" measures 13 rather than 16, so the width of a text is not the sum of its characters
      // and a wrapping that merely adds up single widths would break elsewhere.
      if (i > 0 && cps[i - 1] == u'A' && cps[i] == u'V') w -= 3;
    }
    return w;
  };
  const QString alphabet = QStringLiteral("AVW  ab") + QString::fromUtf8("\xF0\x9F\x98\x80");
  // Split into code points so that the character outside the BMP is a single entry. There are
  // eight entries and two are spaces, so about one character in four is a blank and runs of blanks
  // turn up often.
  const QList<uint> letters = alphabet.toUcs4();
  // A fixed seed makes each run produce the same 2000 lines, so a failure can be repeated. The
  // arithmetic is unsigned and wraps around by definition.
  std::uint32_t seed = 12345;
  for (int round = 0; round < 2000; ++round) {
    QList<uint> cps;
    seed = seed * 1664525u + 1013904223u;
    // The length comes from the top eight bits and runs from 0 to 59, so empty lines are tried
    // too. The high bits are used because the low bits of such a generator repeat after short
    // periods.
    const int length = static_cast<int>(seed >> 24) % 60;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      cps << letters[static_cast<qsizetype>((seed >> 16) % letters.size())];
    }
    const QString line = QString::fromUcs4(reinterpret_cast<const char32_t*>(cps.constData()), cps.size());
    // Limits run from 5 to 94, which includes some below the width of a single letter.
    const int w = 5 + static_cast<int>(seed % 90);
    const QStringList expected = WrapLineOneByOne(line, w, kerned);
    ASSERT_EQ(WrapLine(line, w, kerned), expected) << line.toStdString() << " width " << w;
    // A hint only says where to look first: close, far too short or far too long,
    // the result is the rules'.
    const std::pair<const char*, AdvanceHint> hints[] = {
        {"advances without kerning", [](char32_t c) { return c == u' ' ? 4 : (c == u'W' ? 15 : 8); }},
        {"nothing is wide", [](char32_t) { return 0; }},
        {"everything is huge", [](char32_t) { return 1000; }},
    };
    // Even the closest hint errs both ways: it makes "AV" 16 where the measure says 13, and the
    // character outside the BMP 8 where the measure says 12. The search must therefore correct a
    // guess that is too long as well as one that is too short.
    for (const auto& [name, hint] : hints) {
      ASSERT_EQ(WrapLine(line, w, kerned, hint), expected) << name << ": " << line.toStdString() << " width " << w;
    }
  }
}

TEST(PrintWrap, ALongLineCostsMeasuresInProportionToItsLength) {
  // Lines without a space and with spaces, far wider than W: the characters handed
  // to the measure stay within a small multiple of the line's length (measuring long
  // runs for every piece made it grow with the square), and the result is the rules'.
  for (const QString& line :
       {QString(20000, u'x'), QStringLiteral("lorem ipsum dolor sit amet ").repeated(800)}) {
    long long measured = 0;
    const WidthMeasure counting = [&measured](const QString& t) {
      measured += t.size();
      return FixedWidth(t);
    };
    const QStringList wrapped = WrapLine(line, 1000, counting);
    // For 20000 letters the bound is 1,280,000 characters. Each piece holds 99 of them, which
    // makes 203 pieces, and measuring the whole remainder for each piece would come to about two
    // million.
    EXPECT_LE(measured, 64LL * line.size()) << "pieces: " << wrapped.size();
    // The reference runs with the plain measure, so its own far greater number of measurements
    // does not enter the count.
    EXPECT_EQ(wrapped, WrapLineOneByOne(line, 1000, FixedWidth));
    // With a good hint, about two measures of a piece per piece.
    measured = 0;
    EXPECT_EQ(WrapLine(line, 1000, counting, [](char32_t) { return 10; }), wrapped);
    // The hint of 10 matches the measure exactly, so the first guess should already be right.
    // Twice the length covers measuring each piece two times, and the bound leaves as much again.
    EXPECT_LE(measured, 4LL * line.size());
  }
}

TEST(PrintWrap, TextWidthDoesNotOverflowOnLongTexts) {
  QFont huge(QStringLiteral("DejaVu Sans Mono"));
  huge.setPixelSize(2000);
  const QFontMetrics metrics(huge);
  const int one = metrics.horizontalAdvance(QStringLiteral("x"));
  // The advance is a divisor in the next step, so the test must stop here if the font gives none.
  ASSERT_GT(one, 0);
  // Twice as long as Qt's fixed-point advances can hold in one measure.
  const qsizetype length = 2 * ((qsizetype{1} << 31) / 64 / one);
  // Fixed-point advances count in 64ths, so 2^31 / 64 = 33,554,432 units is the span in question.
  // With an advance of 1200 that is 27,962 characters, doubled to 55,924.
  const long long width = TextWidth(metrics, QString(length, u'x'));
  // The product is formed in 64 bits, since multiplying by 99 before the division would go beyond
  // 32. One percent is allowed for rounding when a long text is measured.
  EXPECT_GE(width, static_cast<long long>(length) * one * 99 / 100);
  EXPECT_EQ(TextWidth(metrics, QStringLiteral("xx")), metrics.horizontalAdvance(QStringLiteral("xx")));
}

TEST(PrintWrap, EditorLinesFollowTheLineBreaks) {
  const struct {
    QString text;
    QStringList lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\rb\n", {"a", "b"}},
  };
  // A break ends a line but opens none after it: "a\r\nb\r\n" has two lines, and a lone "\r\n" has
  // one empty line where an empty text has none. The pair \r\n counts as one break, while a single
  // \r or \n is a break as well.
  for (const auto& c : cases) EXPECT_EQ(EditorLines(c.text), c.lines) << c.text.toStdString();
}

TEST(PrintWrap, LineStepRoundsHalvesToEven) {
  const std::pair<double, int> cases[] = {{12.5, 12}, {13.5, 14}, {12.4, 12}, {12.6, 13}, {14.4, 14}};
  // 12.5 is the telling case: rounding halves away from zero would give 13. The print job tests
  // below compute their line step with this function, so they depend on it too.
  for (const auto& [value, rounded] : cases) EXPECT_EQ(RoundHalfEven(value), rounded) << value;
}

// Lines per page and their offsets for a layout, as "page:y:text" entries.
QStringList Placed(const std::vector<PrintedPage>& pages) {
  QStringList out;
  for (const auto& page : pages) {
    for (const auto& line : page.lines) {
      out << QStringLiteral("%1:%2:%3").arg(page.number).arg(line.y).arg(line.text);
    }
  }
  return out;
}

QStringList Numbered(int count) {
  QStringList lines;
  for (int i = 1; i <= count; ++i) lines << QString::number(i);
  return lines;
}

TEST(PrintLayout, BreaksPagesWhenTheLimitIsReached) {
  const auto none = [](int) { return QString(); };
  const auto titled = [](int page) { return QStringLiteral("H%1").arg(page); };

  // Page height 100, no margins: limit 90, nine lines of step 10 per page.
  auto pages = LayoutPages(Numbered(11), none, 10, 100, 0, 0);
  // Checked with an assertion because the entries are then picked by index. The ninth line sits at
  // 80, and a tenth would be at 90, which is already the limit and so moves to page 2.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(Placed(pages).first(), "1:0:1");
  EXPECT_EQ(Placed(pages)[8], "1:80:9");
  EXPECT_EQ(Placed(pages)[9], "2:0:10");

  // A header takes the first step of every page and carries the page number.
  pages = LayoutPages(Numbered(9), titled, 10, 100, 0, 0);
  EXPECT_EQ(Placed(pages),
            QStringList({"1:0:H1", "1:10:1", "1:20:2", "1:30:3", "1:40:4", "1:50:5", "1:60:6",
                         "1:70:7", "1:80:8", "2:0:H2", "2:10:9"}));

  // Top and bottom margins shorten the page: 100 - (20 + 30 + 10) = 40.
  pages = LayoutPages(Numbered(5), none, 10, 100, 20, 30);
  // The offsets still begin at 0 although the top margin is 20: they count from the margin, not
  // from the edge of the paper.
  EXPECT_EQ(Placed(pages), QStringList({"1:0:1", "1:10:2", "1:20:3", "1:30:4", "2:0:5"}));

  // A text that fills its last page exactly opens no empty page after it.
  EXPECT_EQ(LayoutPages(Numbered(9), none, 10, 100, 0, 0).size(), 1u);
  // Without any line there is no page either, not even one that carries just the header.
  EXPECT_TRUE(LayoutPages({}, titled, 10, 100, 0, 0).empty());
}

// A short ASCII line is measured from the layout that also draws it: its width must be
// the printer canvas's width of the text, kerning pairs and blanks at either end included.
TEST(PrintWrap, AShapedShortLineMeasuresAsTheCanvasDoes) {
  QTemporaryDir dir;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.filePath(QStringLiteral("x.pdf")));
  const QStringList lines = {QStringLiteral("AVAVAV To. Ty. WAVE LTA"), QStringLiteral("  two leading blanks"),
                             QStringLiteral("trailing blanks   "), QStringLiteral("x"), QStringLiteral(" "),
                             QStringLiteral("fi fl ffi ffl -- \"quoted\" {braces} ~!@#$%^&*()_+"),
                             QString(256, u'w')};
  for (const char* family : {"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}) {
    for (const bool italic : {false, true}) {
      QFont font(QString::fromLatin1(family), 11);
      font.setItalic(italic);
      // Given the printer, the metrics work in its resolution. Metrics for the screen would be in
      // other units and could not be compared with the shaped width.
      const QFontMetrics metrics(font, &printer);
      for (const QString& line : lines) {
        const auto shaped = ShapeShortLine(line, font, printer);
        // This has to stop the test rather than just record a failure, as the pointer is used in
        // the next check.
        ASSERT_NE(shaped, nullptr) << line.toStdString();
        EXPECT_EQ(shaped->width, TextWidth(metrics, line)) << family << " " << italic << " " << line.toStdString();
      }
    }
  }
  // Anything else goes the measured way.
  const QFont font(QStringLiteral("DejaVu Sans"), 11);
  for (const QString& other : {QString(), QStringLiteral("tab\there"), QString::fromUtf8("caf\xC3\xA9"),
                               QString(257, u'w'), QString::fromUtf8("\xF0\x9F\x98\x80")}) {
    // The last lengths on both lists mark the border: 256 letters are still shaped, 257 are not.
    // An empty text, a tab and anything outside ASCII give null as well, which tells the caller to
    // measure instead.
    EXPECT_EQ(ShapeShortLine(other, font, printer), nullptr) << other.toStdString();
  }
}

TEST(PrintHeader, ComposesTheTickedParts) {
  const QDateTime when(QDate(2024, 5, 1), QTime(13, 45, 7, 123));
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale german(QLocale::German, QLocale::Germany);
  const auto setup = [](bool page, bool file, bool date, bool title, QString text) {
    PageSetupValues s;
    s.headerPageNumber = page;
    s.headerFilename = file;
    s.headerDateTime = date;
    s.headerTitle = title;
    s.headerTitleText = std::move(text);
    return s;
  };
  const struct {
    const char* name;
    PageSetupValues setup;
    QString savePath;
    QLocale locale;
    QString expected;
  } cases[] = {
      {"nothing ticked", setup(false, false, false, false, "T"), "/d/x.xml", us, ""},
      {"empty title alone", setup(false, false, false, true, ""), "/d/x.xml", us, ""},
      {"page number", setup(true, false, false, false, "T"), "", us, "Page : 3"},
      {"file name without folder", setup(false, true, false, false, "T"), "/docs/letter.xml", us,
       "letter.xml"},
      {"all four; two blanks after the year", setup(true, true, true, true, "Minutes"),
       "/docs/letter.xml", us, "Page : 3 - letter.xml - 13:45:07.123 05/01/2024  - Minutes"},
      {"locale separators", setup(false, false, true, false, ""), "", german,
       "13:45:07.123 05.01.2024 "},
      {"never saved: empty name still separated", setup(false, true, false, true, "T"), "", us,
       " - T"},
  };
  for (const auto& c : cases) {
    // The date part ends in a blank of its own, so with the separator " - " after it two blanks
    // appear. A ticked file name counts as a part even if it is empty, hence " - T" for a document
    // never saved, whereas an empty title on its own gives no header at all.
    EXPECT_EQ(MakePrintHeader(c.setup, 3, c.savePath, when, c.locale), c.expected) << c.name;
  }
}

// ---- whole print jobs to PDF ----

class PrintPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the tests of this fixture are left
    // out where the tool is absent instead of failing.
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
      GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    ASSERT_TRUE(dir_.isValid());
    pdf_ = dir_.filePath(QStringLiteral("out.pdf"));
    printer_.setOutputFormat(QPrinter::PdfFormat);
    printer_.setOutputFileName(pdf_);
    printer_.setPageSize(QPageSize(QPageSize::A4));
    // With no margins from the printer itself, positions on the page follow from the page setup
    // alone. At the resolution set next, one inch is 600 units, a figure the tests below use
    // directly.
    printer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    printer_.setResolution(600);
    request_.font = QFont(QStringLiteral("DejaVu Sans Mono"), 10);
    request_.savePath = QStringLiteral("/docs/report.xml");
  }

  QString Run(const QStringList& args) {
    QProcess p;
    p.start(args.first(), args.mid(1));
    // A function that returns a value cannot use the fatal ASSERT macros, so a tool that hangs or
    // is missing is recorded here and the caller goes on with whatever output there is.
    EXPECT_TRUE(p.waitForFinished(30000)) << args.join(' ').toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
  }

  // The text of each page, in order, as lines.
  std::vector<QStringList> Pages() {
    // In raw mode the text comes in the order it was drawn, not rearranged by its place on the
    // page. A form feed ends each page, so splitting leaves an empty last entry, which is dropped
    // below.
    const QString text = Run({"pdftotext", "-raw", "-enc", "UTF-8", pdf_, "-"});
    QStringList raw = text.split(u'\f');
    if (!raw.isEmpty() && raw.last().trimmed().isEmpty()) raw.removeLast();
    std::vector<QStringList> pages;
    // Blank lines vanish here, so the line counts in the tests hold only for texts without empty
    // lines.
    for (const QString& page : raw) pages.push_back(page.split(u'\n', Qt::SkipEmptyParts));
    return pages;
  }

  // Declared first and therefore destroyed last, so the folder is still there while the printer is
  // being taken down.
  QTemporaryDir dir_;
  QString pdf_;
  QPrinter printer_{QPrinter::HighResolution};
  PrintRequest request_;
};

TEST_F(PrintPdf, HeadersAndPageBreaks) {
  request_.setup.headerPageNumber = true;
  request_.setup.headerTitle = true;
  request_.setup.headerTitleText = QStringLiteral("Quarterly");
  request_.setup.marginTop = 1.0;
  request_.setup.marginBottom = 0.5;
  request_.setup.marginLeft = 0.5;
  QStringList lines;
  for (int i = 1; i <= 150; ++i) lines << QStringLiteral("line %1").arg(i, 3, 10, QChar(u'0'));
  request_.text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
  ASSERT_TRUE(PrintText(printer_, request_));

  const auto pages = Pages();
  ASSERT_GE(pages.size(), 2u);
  QStringList body;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    ASSERT_FALSE(pages[i].isEmpty());
    EXPECT_EQ(pages[i].first(), QStringLiteral("Page : %1 - Quarterly").arg(i + 1));
    body << pages[i].mid(1);
  }
  // Putting the pages back together without their headers must give the input exactly, so no line
  // is lost, repeated or moved at a page break.
  EXPECT_EQ(body, lines);

  // Full pages hold N lines below the header, where header + N lines is the first
  // count of steps that reaches page height - (top + bottom + 10).
  const QFontMetrics metrics(request_.font, &printer_);
  const int step = RoundHalfEven(metrics.height() * 1.2);
  // One inch at the top and half an inch at the bottom are 600 and 300 units. The header stands at
  // offset 0, so the last line of a full page is at perPage * step, still below the limit, and one
  // more line would reach it.
  const int limit = printer_.height() - (600 + 300 + 10);
  const auto perPage = pages.front().size() - 1;
  EXPECT_LT(perPage * step, limit);
  EXPECT_GE((perPage + 1) * step, limit);
  // The last page is left out, as it may be only partly filled.
  for (std::size_t i = 0; i + 1 < pages.size(); ++i) EXPECT_EQ(pages[i].size() - 1, perPage);
}

// Lines drawn from their own shaping (plain ASCII) and lines drawn as measured (any other
// text) share one baseline grid and one left margin.
TEST_F(PrintPdf, ShapedAndMeasuredLinesSitOnTheSameGrid) {
  request_.font = QFont(QStringLiteral("DejaVu Sans"), 10);
  request_.setup.marginLeft = 0.5;
  request_.setup.marginTop = 1.0;
  request_.setup.headerPageNumber = true;
  QStringList lines;
  for (int i = 0; i < 40; ++i) {
    // The two kinds alternate, so each distance between neighbouring lines measured below spans
    // one shaped and one measured line. A shift between the two ways of drawing would show in each
    // of them.
    lines << (i % 2 == 0 ? QStringLiteral("Plain%1 line").arg(i) : QString::fromUtf8("Caf\xC3\xA9%1 line").arg(i));
  }
  request_.text = lines.join(QStringLiteral("\r\n"));
  ASSERT_TRUE(PrintText(printer_, request_));

  const QString boxes = Run({"pdftotext", "-bbox", pdf_, "-"});
  const QRegularExpression word(
      QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"));
  std::vector<double> tops;
  QStringList firstWords;
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const auto m = it.next();
    if (m.captured(3) == QStringLiteral("line") || m.captured(3) == QStringLiteral(":")) continue;
    // Only the first word of each body line is wanted, so the words of the header are passed over.
    // Its number is recognised only as 1, which means that all forty lines have to fit on the
    // first page.
    if (m.captured(3).startsWith(QStringLiteral("Page")) || m.captured(3) == QStringLiteral("1")) continue;
    EXPECT_NEAR(m.captured(1).toDouble(), 36.0, 0.5) << m.captured(3).toStdString();
    tops.push_back(m.captured(2).toDouble());
    firstWords << m.captured(3);
  }
  ASSERT_EQ(firstWords.size(), lines.size());
  const QFontMetrics metrics(request_.font, &printer_);
  // Converts device units to the points of the PDF: at 600 per inch, 100 units are 12 points. One
  // unit is 0.12 points, so the tolerance of 0.05 below still notices a line that is off by a
  // single unit.
  const double step = RoundHalfEven(metrics.height() * 1.2) * 72.0 / printer_.resolution();
  for (std::size_t i = 1; i < tops.size(); ++i) EXPECT_NEAR(tops[i] - tops[i - 1], step, 0.05) << i;
}

TEST_F(PrintPdf, LongLinesWrapAtSpacesWithinTheMargins) {
  request_.setup.marginLeft = 2.0;
  request_.setup.marginRight = 2.5;
  QStringList words;
  for (int i = 1; i <= 120; ++i) words << QStringLiteral("word%1").arg(i);
  request_.text = words.join(u' ');
  ASSERT_TRUE(PrintText(printer_, request_));

  const auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  const QStringList& printed = pages.front();
  EXPECT_GT(printed.size(), 3);
  const QFontMetrics metrics(request_.font, &printer_);
  // What remains of the paper after 2 inches on the left and 2.5 on the right, at 600 units each.
  const int width = printer_.width() - 2 * 600 - 2.5 * 600;
  QStringList seen;
  for (const QString& line : printed) {
    EXPECT_LT(metrics.horizontalAdvance(line.trimmed()), width) << line.toStdString();
    seen << line.split(u' ', Qt::SkipEmptyParts);  // every break falls between words
  }
  // If a word had been cut, its parts would appear here as two entries, so equality proves that
  // the lines broke only at spaces.
  EXPECT_EQ(seen, words);
}

TEST_F(PrintPdf, WithoutHeaderTextStartsAtTheMarginsAndJobIsTitled) {
  request_.setup.marginTop = 1.0;
  request_.setup.marginLeft = 0.5;
  request_.setup.headerTitle = true;
  request_.setup.headerTitleText = QString();  // empty title: no header line
  request_.text = QStringLiteral("Hello");
  ASSERT_TRUE(PrintText(printer_, request_));

  const QString boxes = Run({"pdftotext", "-bbox", pdf_, "-"});
  const QRegularExpression word(
      QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)"[^>]*>([^<]*)</word>)re"));
  QStringList texts;
  // Impossible starting values: if no word is found, the position checks below fail instead of
  // passing by chance.
  double x = -1, y = -1;
  for (auto it = word.globalMatch(boxes); it.hasNext();) {
    const auto m = it.next();
    if (texts.isEmpty()) {
      x = m.captured(1).toDouble();
      y = m.captured(2).toDouble();
    }
    texts << m.captured(3);
  }
  EXPECT_EQ(texts, QStringList({"Hello"}));
  EXPECT_NEAR(x, 36.0, 1.0);  // half an inch, in points
  EXPECT_NEAR(y, 72.0, 1.0);  // one inch, and no header line above it

  // The path is not printed on the page, as no file name was ticked. It shows up in the title of
  // the job, which pdfinfo reads from the document's properties.
  const QString info = Run({"pdfinfo", pdf_});
  EXPECT_TRUE(info.contains(QStringLiteral("File :/docs/report.xml"))) << info.toStdString();
}

TEST(PrintMargins, RoomIsLeftOnlyBetweenFiniteMarginsThatDoNotMeet) {
  const auto margins = [](double left, double right, double top, double bottom) {
    PageSetupValues s;
    s.marginLeft = left;
    s.marginRight = right;
    s.marginTop = top;
    s.marginBottom = bottom;
    return s;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    PageSetupValues setup;
    bool room;
  } cases[] = {
      {"no margins", margins(0, 0, 0, 0), true},
      {"an inch everywhere", margins(1, 1, 1, 1), true},
      {"sides meet", margins(4, 4.5, 0, 0), false},
      {"sides overlap", margins(999, 0, 0, 0), false},
      {"top and bottom meet", margins(0, 0, 6, 5), false},
      {"nearly all the height", margins(0, 0, 5.9, 5), true},
      {"not a number", margins(nan, 0, 0, 0), false},
      {"infinite", margins(0, 0, 0, inf), false},
  };
  // Each pair must add up to less than the paper: 5.9 + 5 = 10.9 leaves room in 11 inches, while 6
  // + 5 = 11 and 4 + 4.5 = 8.5 leave none. Comparisons with NaN are false, so a check that only
  // looked for sums that are too large would let it pass.
  for (const auto& c : cases) EXPECT_EQ(MarginsLeaveRoom(c.setup, 8.5, 11.0), c.room) << c.name;
}

TEST_F(PrintPdf, EmptyDocumentsMarginsWithoutRoomAndJobsThatDoNotStartAreReported) {
  ScriptedPrompt prompt;
  // The second text has line breaks and blanks but nothing to print, and it is treated like an
  // empty one.
  for (const QString& empty : {QString(), QStringLiteral("\r\n  \r\n")}) {
    request_.text = empty;
    EXPECT_FALSE(PrintCommand(prompt, printer_, request_));
  }
  EXPECT_EQ(prompt.Messages(), QStringList({"The document is empty: nothing was printed.",
                                            "The document is empty: nothing was printed."}));
  EXPECT_TRUE(prompt.unexpected.empty()) << "no print dialog for an empty document";

  prompt.Clear();
  request_.text = QStringLiteral("some text");
  request_.setup.marginLeft = 5.0;
  request_.setup.marginRight = 5.0;  // A4 is 8.27 inches wide
  // The dialog is set to be accepted, so the false result has to come from the margins and not
  // from a cancelled dialog.
  prompt.prints = {true};
  EXPECT_FALSE(PrintCommand(prompt, printer_, request_));
  EXPECT_EQ(prompt.Texts(ScriptedPrompt::Kind::Warning), QStringList({"The margins leave no room to print"}));
  EXPECT_FALSE(QFile::exists(pdf_));

  prompt.Clear();
  // Usable margins again, so that the missing folder is the only thing left that can make this job
  // fail.
  request_.setup.marginLeft = request_.setup.marginRight = 0.5;
  printer_.setOutputFileName(dir_.filePath(QStringLiteral("no/such/folder/out.pdf")));
  prompt.prints = {true};
  EXPECT_FALSE(PrintCommand(prompt, printer_, request_));
  const QStringList errors = prompt.Texts(ScriptedPrompt::Kind::Error);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith("The print job could not be started")) << errors[0].toStdString();
}

TEST_F(PrintPdf, PrintDialogDecidesWhetherAnythingIsPrinted) {
  request_.text = QStringLiteral("some text");
  ScriptedPrompt prompt;
  // The answers are used in order: the first call is cancelled and leaves no file, the second is
  // accepted and prints with the same printer and request.
  prompt.prints = {false, true};
  EXPECT_FALSE(PrintCommand(prompt, printer_, request_));
  EXPECT_FALSE(QFile::exists(pdf_));
  EXPECT_TRUE(PrintCommand(prompt, printer_, request_));
  ASSERT_EQ(Pages().size(), 1u);
  EXPECT_EQ(Pages().front(), QStringList({"some text"}));
}

}  // namespace
}  // namespace lockleaf::ui
