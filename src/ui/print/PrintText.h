// Printing of the editor text: the page header, the wrapping of long lines at
// the printable width, the page breaks, and the print job that draws them.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <vector>

class QFontMetrics;
class QPaintDevice;
class QPrinter;

namespace lockleaf::ui {

// What the page setup window holds: margins in inches and the header parts.
struct PageSetupValues {
  double marginLeft = 0.0;
  double marginRight = 0.0;
  double marginTop = 0.0;
  double marginBottom = 0.0;
  bool headerPageNumber = false;
  bool headerFilename = false;
  bool headerDateTime = false;
  bool headerTitle = false;
  QString headerTitleText = QStringLiteral("0");
};

// Width of a text in the current font, in the units of the printable width.
using WidthMeasure = std::function<int(const QString&)>;

// The system's date and time separators ("/" and ":" where the locale names none).
QChar LocaleDateSeparator(const QLocale& locale);
QChar LocaleTimeSeparator(const QLocale& locale);

// "hh:nn:ss.zzz mm/dd/yyyy " with the locale's separators (note the trailing blank).
QString FormatHeaderDateTime(const QDateTime& when, const QLocale& locale);

// The one-line page header; empty when no part is ticked (or only an empty title).
// savePath is the document path last chosen for saving; only its file name shows.
QString MakePrintHeader(const PageSetupValues& setup, int pageNumber, const QString& savePath,
                        const QDateTime& now, const QLocale& locale);

// The advance of one code point in the same units, used only to guess where a
// piece ends; the measure alone decides.
using AdvanceHint = std::function<int(char32_t)>;

// Splits one editor line into output lines no wider than the measure allows,
// breaking after the last space that fits, or inside a word that alone is too wide.
// The result is that of measuring every prefix, whatever the hint.
QStringList WrapLine(const QString& line, int printableWidth, const WidthMeasure& width,
                     const AdvanceHint& advance = {});

// The editor's lines: split at CR LF, LF or CR; a final line break ends the last
// line instead of starting an empty one.
QStringList EditorLines(const QString& text);

struct PlacedLine {
  int y = 0;  // offset below the top margin, in printer dots
  QString text;
};

struct PrintedPage {
  int number = 1;
  std::vector<PlacedLine> lines;  // the header (when there is one) first
};

// Places output lines one after the other, as LayoutPages tells: a header at the top
// of each page when it is not empty, one line step per line, and a new page once y
// reaches pageHeight - (top + bottom + 10). A page is opened only for a line that
// needs it, and its header is composed then.
class PageFlow {
 public:
  PageFlow(std::function<QString(int)> header, int lineStep, int pageHeight, int marginTop, int marginBottom);

  struct Place {
    bool newPage = false;  // this line opens page `page`
    int page = 1;
    QString header;        // on a new page: its header, drawn at headerY when not empty
    int headerY = 0;
    int y = 0;             // the line's offset below the top margin
  };
  Place Next();

 private:
  std::function<QString(int)> header_;
  int step_;
  int limit_;
  int page_ = 1;
  int y_ = 0;
  bool newPage_ = true;
};

// Places all the output lines on pages (see PageFlow).
std::vector<PrintedPage> LayoutPages(const QStringList& lines,
                                     const std::function<QString(int)>& header, int lineStep,
                                     int pageHeight, int marginTop, int marginBottom);

// A short editor line shaped once for the printer: its width, the same number as
// TextWidth gives, and the layout that draws it.
struct ShapedLine {
  ShapedLine(const QString& text, const QFont& font, const QPaintDevice* device) : layout(text, font, device) {}
  QTextLayout layout;
  int width = 0;
};

// Shapes lines of at most 256 characters of printable ASCII (no tab, no character whose
// width depends on anything but the font); null for any other line.
std::unique_ptr<ShapedLine> ShapeShortLine(const QString& line, const QFont& font, const QPaintDevice& device);

// Nearest integer, halves to even.
int RoundHalfEven(double value);

struct PrintRequest {
  QString text;      // the editor text
  QFont font;        // the editor font
  QColor color = Qt::black;  // the editor font's colour
  PageSetupValues setup;
  QString savePath;  // the save dialog's file name (job title and header file name)
  std::function<QDateTime()> clock = [] { return QDateTime::currentDateTime(); };
  QLocale locale = QLocale::system();
};

// The width of a text in the font of the metrics, also for texts too long for
// one measure (saturating at the largest int).
int TextWidth(const QFontMetrics& metrics, const QString& text);

// Shown when the margins leave no printable area.
inline const char* const kNoRoomToPrint = "The margins leave no room to print";

// True when the margins leave a printable area on a page of that size: some width
// between the side margins and some height between the top and bottom ones.
// Margins that are not finite numbers leave none.
bool MarginsLeaveRoom(const PageSetupValues& setup, double pageWidthInches, double pageHeightInches);
// The same on the printer's page, with the 10 dots the page break rule keeps free.
bool MarginsLeaveRoom(const PageSetupValues& setup, const QPrinter& printer);

// Prints on a printer the print dialog (or a test) has set up. Returns false
// when the margins leave no room (nothing is started) or the print job could not
// be started or finished.
bool PrintText(QPrinter& printer, const PrintRequest& request);

class Prompt;

// The Print command: an empty document is refused with a notice; otherwise the
// print dialog on the printer, then the job when the user confirms it. Margins
// without room and a job that does not start are reported. True when something
// was printed.
bool PrintCommand(Prompt& prompt, QPrinter& printer, const PrintRequest& request);

}  // namespace lockleaf::ui
