// The editor widget keeps line breaks as paragraph separators and counts UTF-16 units;
// documents are UTF-8 with CR LF and count code points. These conversions meet at the
// widget's boundary.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

class QPlainTextEdit;

namespace lockleaf::ui {

// The widget's exact text (no non-breaking space lost), lines separated by U+2029.
QString WidgetRawText(const QPlainTextEdit& editor);

// Widget text (line breaks as U+2029, U+2028 or LF) -> UTF-8 with CR LF.
std::string ToDocumentBytes(const QString& widgetText);
// UTF-8 with CR LF (a lone CR or LF also ends a line) -> widget text with LF.
QString FromDocumentBytes(std::string_view utf8);

// True when FromDocumentBytes(ToDocumentBytes(widgetText)) is the same text with its
// paragraph separators as LF: no CR, no U+2028 and no unpaired surrogate in it.
bool KeepsItsCharacters(QStringView widgetText);

// Widget text -> code points with CR LF line breaks, and back.
std::u32string ToCodePoints(const QString& widgetText);
QString FromCodePoints(std::u32string_view text);

// Position in the widget for a code-point position of ToCodePoints' text: a CR LF pair is
// one widget unit, a code point outside the basic plane two.
qsizetype CodePointToWidgetPos(std::u32string_view text, qsizetype codePoint);

// A plain text file's bytes as the editor shows them: lines ended by CR LF, LF or CR,
// each followed by a line break, the last one included. UTF-8 when the bytes are valid
// UTF-8, else each byte as one Latin-1 character.
QString PlainTextFileToWidget(std::string_view bytes);

// True for well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF):
// what a message decrypted with the right password holds.
bool IsValidUtf8(std::string_view bytes);

// "hh:nn:ss.zzz mm/dd/yyyy " with the given separators.
QString MakeTimeStamp(const QDateTime& when, QChar timeSeparator, QChar dateSeparator);
// The system's separators (":" and "/" where the locale names none).
QChar SystemTimeSeparator();
QChar SystemDateSeparator();

}  // namespace lockleaf::ui
