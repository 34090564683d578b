// Conversions between the editor widget's text and the documents' CR LF UTF-8 text.
#include "ui/DocumentText.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextDocument>

namespace lockleaf::ui {

namespace {

// Turns text back and forth between three forms: the widget's UTF-16 with one character per line
// break, document bytes in UTF-8 with CR LF, and code points with CR LF for searching. The
// conversions treat U+2029, U+2028 and LF alike as widget line breaks. Because CR LF takes two
// places outside the widget and one inside it, an offset found in the code points must go through
// CodePointToWidgetPos before it can move a cursor. The last functions build the time stamp with
// separators read from the system locale.
bool IsWidgetLineBreak(QChar c) {
  return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n');
}

// Returns the first character that is no letter, digit, space or quote: "h:mm AP" gives ':' and
// "dd.MM.yyyy" gives '.'. Without one the fallback is returned.
QChar FirstSeparator(const QString& format, QChar fallback) {
  for (QChar c : format) {
    if (!c.isLetterOrNumber() && !c.isSpace() && c != QLatin1Char('\'')) return c;
  }
  return fallback;
}

}  // namespace

// The raw text keeps no-break spaces, which toPlainText would turn into ordinary ones.
QString WidgetRawText(const QPlainTextEdit& editor) { return editor.document()->toRawText(); }

std::string ToDocumentBytes(const QString& widgetText) {
  std::string out;
  out.reserve(static_cast<std::size_t>(widgetText.size()) + 16);
  qsizetype runStart = 0;
  const qsizetype n = widgetText.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (IsWidgetLineBreak(widgetText[i])) {
      out += widgetText.sliced(runStart, i - runStart).toStdString();
      out += "\r\n";
      runStart = i + 1;
    }
  }
  // The rest after the last break; empty when the text ends with one.
  out += widgetText.sliced(runStart).toStdString();
  return out;
}

QString FromDocumentBytes(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  // Pairs go first; replacing lone CRs first would make two breaks of each CR LF.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

std::u32string ToCodePoints(const QString& widgetText) {
  std::u32string out;
  out.reserve(static_cast<std::size_t>(widgetText.size()) + 16);
  const qsizetype n = widgetText.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = widgetText[i];
    if (IsWidgetLineBreak(c)) {
      out += U"\r\n";
    } else if (c.isHighSurrogate() && i + 1 < n && widgetText[i + 1].isLowSurrogate()) {
      out += static_cast<char32_t>(QChar::surrogateToUcs4(c, widgetText[i + 1]));
      ++i;
    } else {
      // An unpaired surrogate passes through as its own value.
      out += static_cast<char32_t>(c.unicode());
    }
  }
  return out;
}

QString FromCodePoints(std::u32string_view text) {
  QString out;
  out.reserve(static_cast<qsizetype>(text.size()));
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
      out += QLatin1Char('\n');
      ++i;
    } else if (c == U'\r') {
      out += QLatin1Char('\n');
    } else if (QChar::requiresSurrogates(c)) {
      out += QChar(QChar::highSurrogate(c));
      out += QChar(QChar::lowSurrogate(c));
    } else {
      out += QChar(static_cast<char16_t>(c));
    }
  }
  return out;
}

// In "a\r\nb" the code point 3, the 'b', is widget position 2. A character above U+FFFF counts as
// two. Negative input gives 0, and input past the end gives the full widget length.
qsizetype CodePointToWidgetPos(std::u32string_view text, qsizetype codePoint) {
  qsizetype pos = 0;
  const auto end = std::min<std::size_t>(static_cast<std::size_t>(std::max<qsizetype>(codePoint, 0)), text.size());
  for (std::size_t i = 0; i < end; ++i) {
    const char32_t c = text[i];
    if (c == U'\n' && i > 0 && text[i - 1] == U'\r') continue;  // the pair counted at its CR
    pos += c > 0xFFFF ? 2 : 1;
  }
  return pos;
}

QString PlainTextFileToWidget(std::string_view bytes) {
  // Stateless makes a sequence cut off at the end an error at once, so such a file is read as
  // Latin-1 too.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) {
    text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Non-empty text gets a final line break if it lacks one; an empty file stays empty.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  return text;
}

// The order is month, day, year in every locale; only the separators vary. A time of 9 h 5 min 7 s
// 42 ms reads 09:05:07.042, and a space ends the stamp.
QString MakeTimeStamp(const QDateTime& when, QChar timeSeparator, QChar dateSeparator) {
  const QDate d = when.date();
  const QTime t = when.time();
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  return two(t.hour()) + timeSeparator + two(t.minute()) + timeSeparator + two(t.second()) +
         QLatin1Char('.') + QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0')) +
         QLatin1Char(' ') + two(d.month()) + dateSeparator + two(d.day()) + dateSeparator +
         QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + QLatin1Char(' ');
}

QChar SystemTimeSeparator() {
  return FirstSeparator(QLocale::system().timeFormat(QLocale::ShortFormat), QLatin1Char(':'));
}

QChar SystemDateSeparator() {
  return FirstSeparator(QLocale::system().dateFormat(QLocale::ShortFormat), QLatin1Char('/'));
}

}  // namespace lockleaf::ui
