// Conversions between the editor widget's text and the documents' CR LF UTF-8 text.
#include "ui/model/DocumentText.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextDocument>

namespace lockleaf::ui {

namespace {

// Carries text between the widget's UTF-16 form, UTF-8 bytes and code points. Going out, line
// breaks widen to CR LF; coming in, bytes are decoded first and NormalizeBreaks then folds CR LF
// and a lone CR into LF. Offsets therefore differ between the forms, and CodePointToWidgetPos
// translates them. The time stamp and UTF-8 check at the end stand apart from these conversions,
// and no function keeps state between calls.
bool IsWidgetLineBreak(QChar c) {
  return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n');
}

// CR LF and a lone CR become LF, in one pass over the text, in place.
void NormalizeBreaks(QString& text) {
  const qsizetype n = text.size();
  // Checked before data() is taken, because a non-const data() detaches a shared string: text
  // without a CR is not copied.
  if (n == 0 || !text.contains(QLatin1Char('\r'))) return;
  QChar* data = text.data();
  // `out` never passes `in`, so writing in place cannot overwrite a unit still to be read.
  // "a\r\nb" has four units and ends with `out` at 3, where truncate cuts off the leftover.
  qsizetype out = 0;
  for (qsizetype in = 0; in < n; ++in) {
    const QChar c = data[in];
    if (c == QLatin1Char('\r')) {
      data[out++] = QLatin1Char('\n');
      if (in + 1 < n && data[in + 1] == QLatin1Char('\n')) ++in;
    } else {
      data[out++] = c;
    }
  }
  text.truncate(out);
}

// Finds the first punctuation mark of a format pattern: "dd.MM.yyyy" gives a dot. Apostrophes are
// skipped because they quote literal text in Qt patterns, so "HH'h'mm" yields the fallback.
QChar FirstSeparator(const QString& format, QChar fallback) {
  for (QChar c : format) {
    if (!c.isLetterOrNumber() && !c.isSpace() && c != QLatin1Char('\'')) return c;
  }
  return fallback;
}

}  // namespace

QString WidgetRawText(const QPlainTextEdit& editor) { return editor.document()->toRawText(); }

std::string ToDocumentBytes(const QString& widgetText) {
  // One UTF-8 conversion, then one pass that widens every line break to CR LF
  // (U+2029 and U+2028 are E2 80 A9 and E2 80 A8 in UTF-8).
  const QByteArray utf8 = widgetText.toUtf8();
  const char* p = utf8.constData();
  const qsizetype n = utf8.size();
  std::string out;
  // Each break from a single LF adds one byte, so the slack covers about one break per 32 bytes:
  // 3200 bytes reserve 3316. Text with shorter lines still works, at the cost of a reallocation.
  out.reserve(static_cast<std::size_t>(n + n / 32 + 16));
  for (qsizetype i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\n') {
      // The casts matter where char is signed, since 0xE2 would then compare as negative. E2 is a
      // lead byte in UTF-8, so this match cannot begin in the middle of another character.
      out += "\r\n";
    } else if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < n && static_cast<unsigned char>(p[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(p[i + 2]) == 0xA9 || static_cast<unsigned char>(p[i + 2]) == 0xA8)) {
      out += "\r\n";
      // With the loop's own increment this steps over all three bytes of the separator.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

QString FromDocumentBytes(std::string_view utf8) {
  QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  NormalizeBreaks(text);
  return text;
}

bool KeepsItsCharacters(QStringView widgetText) {
  const qsizetype n = widgetText.size();
  const QChar* p = widgetText.data();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i].unicode();
    // Everything below the surrogates but CR and U+2028 comes back as it was.
    if (c < 0xD800) {
      // A CR would come back as LF, and U+2028 is written as CR LF and so returns as LF too.
      // U+2029 passes, since its change to LF is the expected one.
      if (c == u'\r' || c == 0x2028) return false;
      continue;
    }
    if (c > 0xDFFF) continue;
    // Pairs are stepped over whole below, so a low surrogate met here has no high one before it.
    if (c > 0xDBFF || i + 1 >= n || !p[i + 1].isLowSurrogate()) return false;
    ++i;
  }
  return true;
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
      // An unpaired surrogate lands here too and keeps its own value as one code point.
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
    // A pair must be tested before the lone CR, or its LF would add a second line break.
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') {
      out += QLatin1Char('\n');
      ++i;
    } else if (c == U'\r') {
      out += QLatin1Char('\n');
    } else if (QChar::requiresSurrogates(c)) {
      // U+1F600, for example, becomes the two units D83D DE00.
      out += QChar(QChar::highSurrogate(c));
      out += QChar(QChar::lowSurrogate(c));
    } else {
      out += QChar(static_cast<char16_t>(c));
    }
  }
  return out;
}

qsizetype CodePointToWidgetPos(std::u32string_view text, qsizetype codePoint) {
  qsizetype pos = 0;
  // Clamped at both ends: a negative position gives 0, one past the text gives the widget's end.
  // In "a\r\nb", code points 2 and 3 both give widget position 2, because the LF adds nothing
  // after its CR.
  const auto end = std::min<std::size_t>(static_cast<std::size_t>(std::max<qsizetype>(codePoint, 0)), text.size());
  for (std::size_t i = 0; i < end; ++i) {
    const char32_t c = text[i];
    if (c == U'\n' && i > 0 && text[i - 1] == U'\r') continue;  // the pair counted at its CR
    pos += c > 0xFFFF ? 2 : 1;
  }
  return pos;
}

QString PlainTextFileToWidget(std::string_view bytes) {
  // Stateless makes a sequence cut off at the end of the bytes count as an error, instead of being
  // held back for a further call.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (utf8.hasError()) {
    text = QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
  }
  NormalizeBreaks(text);
  // An empty file stays empty and gains no line.
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
  return text;
}

QString MakeTimeStamp(const QDateTime& when, QChar timeSeparator, QChar dateSeparator) {
  const QDate d = when.date();
  const QTime t = when.time();
  // Zero padding keeps the stamp's width fixed: 9:05:07.042 on 3 April 2024 gives "09:05:07.042
  // 04/03/2024 " with ":" and "/".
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

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    int extra = 0;
    char32_t cp = 0;
    // The smallest value that needs this sequence length. C0 80 decodes to 0, below the 0x80 of
    // two bytes, and is refused as overlong.
    char32_t min = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, min = 0x10000;
    } else {
      // A continuation byte with no lead, or a byte from F8 up.
      return false;
    }
    // The remaining size includes the lead byte, hence <=. This must come before the loop below,
    // which reads `extra` bytes without a bounds check.
    if (bytes.size() - i <= static_cast<std::size_t>(extra)) return false;  // cut short
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace lockleaf::ui
