// The boundary between the editor widget and the documents: CR LF, UTF-8, code-point
// positions, plain text files and the time stamp.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QPlainTextEdit>

#include "ui/model/DocumentText.h"

namespace lockleaf::ui {
namespace {

struct RoundTrip {
  std::string document;  // UTF-8, CR LF
};

class DocumentRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Whatever a document holds comes back byte for byte after passing through the widget.
TEST_P(DocumentRoundTrip, ThroughTheWidget) {
  QPlainTextEdit editor;
  editor.setPlainText(FromDocumentBytes(GetParam().document));
  EXPECT_EQ(ToDocumentBytes(WidgetRawText(editor)), GetParam().document);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentRoundTrip,
                         ::testing::Values(RoundTrip{""}, RoundTrip{"one line"}, RoundTrip{"a\r\nb\r\n"},
                                           RoundTrip{"\r\n\r\n"}, RoundTrip{"Caf\xC3\xA9 na\xC3\xAFve\r\n"},
                                           RoundTrip{"nbsp\xC2\xA0kept"}, RoundTrip{"\xF0\x9F\x98\x80 emoji\r\nx"},
                                           RoundTrip{"tab\there"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(DocumentText, LoneBreaksBecomeCrLf) {
  QPlainTextEdit editor;
  editor.setPlainText(FromDocumentBytes("a\nb\rc"));
  EXPECT_EQ(ToDocumentBytes(WidgetRawText(editor)), "a\r\nb\r\nc");
}

TEST(DocumentText, CodePointsCountCrLfAsTwoAndEmojiAsOne) {
  const QString widget = QStringLiteral("a\n") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("b");
  const std::u32string cps = ToCodePoints(widget);
  EXPECT_EQ(cps, std::u32string(U"a\r\n\U0001F600b"));
  EXPECT_EQ(FromCodePoints(cps), widget);
  // Code point -> widget position: CR LF is one unit, the emoji two.
  const std::vector<std::pair<qsizetype, qsizetype>> table = {{0, 0}, {1, 1}, {3, 2}, {4, 4}, {5, 5}};
  for (const auto& [cp, pos] : table) EXPECT_EQ(CodePointToWidgetPos(cps, cp), pos) << cp;
}

struct TextFileCase {
  std::string bytes;
  QString shown;
};

class PlainTextFiles : public ::testing::TestWithParam<TextFileCase> {};

TEST_P(PlainTextFiles, EveryLineEndsWithABreak) {
  EXPECT_EQ(PlainTextFileToWidget(GetParam().bytes), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlainTextFiles,
    ::testing::Values(TextFileCase{"", ""}, TextFileCase{"last", "last\n"}, TextFileCase{"a\r\nb\r\n", "a\nb\n"},
                      TextFileCase{"a\nb", "a\nb\n"}, TextFileCase{"a\rb\r", "a\nb\n"},
                      TextFileCase{"caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9\n")},
                      // Not UTF-8: each byte is one 8-bit character.
                      TextFileCase{"caf\xE9", QString::fromLatin1("caf\xE9\n")}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(TimeStamp, PatternWithTheGivenSeparators) {
  const QDateTime when(QDate(2026, 3, 4), QTime(9, 5, 7, 42));
  const QString stamp = MakeTimeStamp(when, QLatin1Char(':'), QLatin1Char('/'));
  EXPECT_EQ(stamp, QStringLiteral("09:05:07.042 03/04/2026 "));
  EXPECT_EQ(stamp.size(), 24);
  EXPECT_EQ(MakeTimeStamp(when, QLatin1Char('.'), QLatin1Char('-')), QStringLiteral("09.05.07.042 03-04-2026 "));
}

// What a wrong password gives is told apart from text by its UTF-8 form alone.
TEST(DocumentText, Utf8CheckAcceptsTextAndRefusesEveryMalformedSequence) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ASCII\r\n", true},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xF0\x9F\x98\x80", true},
      {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", true},  // U+FFFF and U+10FFFF
      {"\xFF\xFE" "A", false},                   // bytes that never start a sequence
      {"\xC3", false},                           // cut short at the end
      {"\xE2\x80", false},
      {"\xC3(", false},                          // a continuation byte missing
      {"\x80", false},                           // a lone continuation byte
      {"\xC0\xAF", false},                       // overlong forms
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},                   // a surrogate
      {"\xF4\x90\x80\x80", false},               // past U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << ::testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace lockleaf::ui
