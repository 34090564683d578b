// The replacement undo makes in the editor, and the test that lets it skip the
// round trip through the document form.
#include <gtest/gtest.h>

#include <QString>

#include "ui/model/DocumentText.h"
#include "ui/model/TextSplice.h"

namespace lockleaf::ui::test {
namespace {

const QChar kPara = QChar::ParagraphSeparator;

struct SpliceCase {
  const char* name;
  QString current, target;
  qsizetype position, removed;
  QString inserted;
};

TEST(TextSplice, ReplacesOnlyTheDifferingSpanAndNeverOverlapsItsEnds) {
  const SpliceCase cases[] = {
      {"same", QStringLiteral("abc"), QStringLiteral("abc"), 3, 0, {}},
      {"inserted in the middle", QStringLiteral("abcd"), QStringLiteral("abXcd"), 2, 0, QStringLiteral("X")},
      {"removed at the end", QStringLiteral("abcd"), QStringLiteral("ab"), 2, 2, {}},
      {"everything differs", QStringLiteral("abc"), QStringLiteral("xyz"), 0, 3, QStringLiteral("xyz")},
      // A repeated letter: the end is matched only in what the start left over.
      {"repeats", QStringLiteral("aaa"), QStringLiteral("aaaa"), 3, 0, QStringLiteral("a")},
      {"LF matches a paragraph separator", QStringLiteral("a") + kPara + QStringLiteral("b"),
       QStringLiteral("a\nXb"), 2, 0, QStringLiteral("X")},
      // Any other break in the current text is not an LF of the target.
      {"line separator differs", QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"), QStringLiteral("a\nb"), 1,
       1, QStringLiteral("\n")},
      {"from empty", {}, QStringLiteral("new"), 0, 0, QStringLiteral("new")},
  };
  for (const SpliceCase& c : cases) {
    const TextSplice s = FindSplice(c.current, c.target);
    EXPECT_EQ(s.position, c.position) << c.name;
    EXPECT_EQ(s.removed, c.removed) << c.name;
    EXPECT_EQ(s.inserted.toString(), c.inserted) << c.name;
    // Applied, the splice gives the target (line breaks read alike).
    QString applied = c.current;
    applied.replace(s.position, s.removed, s.inserted.toString());
    applied.replace(kPara, QLatin1Char('\n'));
    EXPECT_EQ(applied, c.target) << c.name;
  }
}

// The shortcut must agree with the round trip it stands for.
TEST(TextSplice, KeepsItsCharactersExactlyWhenTheRoundTripChangesNothingButBreaks) {
  const QString cases[] = {
      QStringLiteral("plain"),
      QStringLiteral("two") + kPara + QStringLiteral("lines\n"),
      QStringLiteral("a\rb"),
      QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b"),
      QStringLiteral("pair \U0001F600 ok"),
      QString(QChar(0xD800)) + QStringLiteral("x"),      // high alone
      QStringLiteral("x") + QString(QChar(0xDC00)),      // low alone
      QStringLiteral("end ") + QString(QChar(0xDBFF)),  // high at the end
      QStringLiteral("nbsp") + QChar(0x00A0) + QChar(0xFFFD),
  };
  for (const QString& text : cases) {
    QString lf = text;
    lf.replace(kPara, QLatin1Char('\n'));
    EXPECT_EQ(KeepsItsCharacters(text), FromDocumentBytes(ToDocumentBytes(text)) == lf) << text.toStdString();
  }
}

}  // namespace
}  // namespace lockleaf::ui::test
