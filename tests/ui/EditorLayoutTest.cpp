// What keeps typing in the editor cheap: the long line edited last keeps its glyphs (one
// line at a time), and the document lays text out from a font that skips shaping where
// the script needs none, while the widget's own font, which printing takes, stays as set.
#include <QGlyphRun>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include "ui/document/EditorWidgets.h"
#include "ui/document/LongLineLayout.h"

namespace lockleaf::ui {
namespace {

void TypeAt(QTextDocument& document, const QTextBlock& block, int offset, const QString& text) {
  QTextCursor cursor(&document);
  cursor.setPosition(block.position() + offset);
  cursor.insertText(text);
}

TEST(EditorLayout, OnlyTheLongLineEditedLastKeepsItsGlyphs) {
  TMemo memo;
  const QString line(LongLineLayout::kLongLine + 10, u'w');
  memo.setPlainText(line + QStringLiteral("\nshort\n") + line);
  QTextDocument& document = *memo.document();
  const auto kept = [&](int number) { return document.findBlockByNumber(number).layout()->cacheEnabled(); };
  auto* follower = document.findChild<LongLineLayout*>();
  ASSERT_NE(follower, nullptr);
  EXPECT_FALSE(kept(0) || kept(1) || kept(2));  // a load keeps none

  TypeAt(document, document.findBlockByNumber(0), 100, QStringLiteral("a"));
  EXPECT_TRUE(kept(0));
  EXPECT_EQ(follower->Kept().blockNumber(), 0);
  TypeAt(document, document.findBlockByNumber(1), 2, QStringLiteral("b"));
  EXPECT_TRUE(kept(0)) << "a short line leaves the long one its glyphs";
  EXPECT_FALSE(kept(1));
  TypeAt(document, document.findBlockByNumber(2), 0, QStringLiteral("c"));
  EXPECT_FALSE(kept(0));
  EXPECT_TRUE(kept(2));
  EXPECT_EQ(follower->Kept().blockNumber(), 2);

  // A line break typed before the kept line moves it; it is still the one followed.
  TypeAt(document, document.findBlockByNumber(0), 0, QStringLiteral("\n"));
  TypeAt(document, document.findBlockByNumber(3), 5, QStringLiteral("d"));
  EXPECT_TRUE(kept(3));
  EXPECT_EQ(follower->Kept().blockNumber(), 3);
}

// Glyphs of `text` laid out in `font`.
qsizetype Glyphs(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  qsizetype n = 0;
  for (const QGlyphRun& run : layout.glyphRuns()) n += run.glyphIndexes().size();
  return n;
}

TEST(EditorLayout, PlainTextSkipsShapingAndTheWidgetKeepsItsFont) {
  TMemo memo;
  QFont chosen(QStringLiteral("DejaVu Sans"), 13);
  chosen.setBold(true);
  memo.setFont(chosen);
  memo.setPlainText(QString::fromUtf8("caf\xC3\xA9, na\xC3\xAFve\nsecond line"));
  EXPECT_EQ(memo.font(), chosen);
  EXPECT_FALSE(memo.font().styleStrategy() & QFont::PreferNoShaping);
  const QFont laidOut = memo.document()->defaultFont();
  EXPECT_TRUE(laidOut.styleStrategy() & QFont::PreferNoShaping);
  EXPECT_EQ(laidOut.family(), chosen.family());
  EXPECT_EQ(laidOut.pointSize(), 13);
  EXPECT_TRUE(laidOut.bold());
}

// Arabic letters join into other glyphs only when shaped: a lam and an alef make one
// ligature glyph. Typed, pasted or loaded, such text brings shaping back at once.
TEST(EditorLayout, TextThatNeedsShapingIsShaped) {
  const QString lamAlef = QString::fromUtf8("\xD9\x84\xD8\xA7");
  const QFont chosen(QStringLiteral("DejaVu Sans"), 12);
  ASSERT_EQ(Glyphs(lamAlef, chosen), 1) << "the test font shapes Arabic";
  const auto shaped = [&](TMemo& memo) { return Glyphs(lamAlef, memo.document()->defaultFont()) == 1; };
  for (const QString& text : {lamAlef, QStringLiteral("e\u0301"), QString::fromUtf8("\xE0\xB8\x81\xE0\xB8\xB3")}) {
    SCOPED_TRACE(text.toStdString());
    TMemo typed;
    typed.setFont(chosen);
    typed.setPlainText(QStringLiteral("plain text"));
    EXPECT_FALSE(shaped(typed));
    QTextCursor cursor(typed.document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    EXPECT_TRUE(shaped(typed));
    EXPECT_FALSE(typed.document()->defaultFont().styleStrategy() & QFont::PreferNoShaping);

    TMemo loaded;
    loaded.setFont(chosen);
    loaded.LoadPlainText(QString(200, u'x') + text);
    EXPECT_TRUE(shaped(loaded));
    // A later font change keeps the shaping.
    loaded.setFont(QFont(QStringLiteral("DejaVu Sans"), 14));
    EXPECT_FALSE(loaded.document()->defaultFont().styleStrategy() & QFont::PreferNoShaping);
  }
}

}  // namespace
}  // namespace lockleaf::ui
