// The status bar: the incremental word and character counts against a count from
// scratch, and the caret, selection and totals it shows while the user types.
#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPlainTextDocumentLayout>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "ui/model/DocumentCounts.h"
#include "ui/document/StatusBar.h"

namespace lockleaf::ui {
namespace {

using test::EditorHarness;

// A document tells of its changes only when it has a layout; laying long lines out again
// at every edit would make a test of many edits slow, and the counts need no layout.
class NoLayout final : public QAbstractTextDocumentLayout {
 public:
  explicit NoLayout(QTextDocument* document) : QAbstractTextDocumentLayout(document) {}
  void draw(QPainter*, const PaintContext&) override {}
  int hitTest(const QPointF&, Qt::HitTestAccuracy) const override { return -1; }
  int pageCount() const override { return 1; }
  QSizeF documentSize() const override { return {}; }
  QRectF frameBoundingRect(QTextFrame*) const override { return {}; }
  QRectF blockBoundingRect(const QTextBlock&) const override { return {}; }

 protected:
  void documentChanged(int, int, int) override {}
};

TEST(DocumentCounts, CountTextFromScratch) {
  const struct {
    QString text;
    TextCounts counts;
  } cases[] = {
      {QString(), {0, 0}},
      {QStringLiteral("   \t "), {0, 5}},
      {QStringLiteral("one"), {1, 3}},
      {QStringLiteral("  two  words "), {2, 13}},
      {QStringLiteral("line\nbreak\n\nends"), {3, 16}},
      {QStringLiteral("caf\u00e9 na\u00efve"), {2, 10}},
      {QString::fromUtf8("smile \xF0\x9F\x98\x80 x"), {3, 9}},  // one code point outside the basic plane
      {QStringLiteral("tab\tand\u00a0nbsp"), {3, 12}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(CountText(c.text), c.counts);
  }
}

// Random edits of every kind; after each the kept totals equal a count from scratch.
TEST(DocumentCounts, IncrementalTotalsMatchACountFromScratchAfterEveryEdit) {
  QTextDocument document;
  document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
  DocumentCounts counts(document);
  QRandomGenerator random(20261215);
  const QStringList pieces = {QStringLiteral("word"), QStringLiteral(" "),   QStringLiteral("\n"),
                              QStringLiteral("two words\nand lines\n"),    QStringLiteral("\t"),
                              QString::fromUtf8("\xF0\x9F\x98\x80"),       QStringLiteral("x"),
                              QString(QChar::LineSeparator)};
  std::int64_t mostWords = 0;
  for (int step = 0; step < 600; ++step) {
    QTextCursor cursor(&document);
    const int length = document.characterCount() - 1;
    const int a = static_cast<int>(random.bounded(length + 1));
    const int b = static_cast<int>(random.bounded(length + 1));
    cursor.setPosition(std::min(a, b));
    // Never split a surrogate pair: step over a low surrogate.
    if (document.characterAt(cursor.position()).isLowSurrogate()) cursor.movePosition(QTextCursor::NextCharacter);
    // Once, a paste of many lines: large changes are counted by another path.
    if (step == 300) cursor.insertText(QStringLiteral("many words here\n").repeated(1500));
    switch (random.bounded(5)) {
      case 0:
      case 1:
        cursor.insertText(pieces[static_cast<int>(random.bounded(pieces.size()))]);
        break;
      case 2:
        cursor.setPosition(std::max(a, b), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
      case 3:
        cursor.setPosition(std::max(a, b), QTextCursor::KeepAnchor);
        cursor.insertText(pieces[static_cast<int>(random.bounded(pieces.size()))]);
        break;
      default:
        if (random.bounded(20) == 0) document.setPlainText(QStringLiteral("fresh\ntext here"));
        else cursor.deletePreviousChar();
        break;
    }
    const TextCounts scratch = CountText(document.toPlainText());
    ASSERT_EQ(counts.Totals(), scratch) << "after step " << step;
    mostWords = std::max(mostWords, scratch.words);
  }
  EXPECT_GT(mostWords, 4500) << "the large paste was counted";
}

TEST(DocumentCounts, CodePointsBetweenPositionsCountLineBreaksOnce) {
  QTextDocument document;
  document.setDocumentLayout(new QPlainTextDocumentLayout(&document));
  document.setPlainText(QString::fromUtf8("ab\xF0\x9F\x98\x80" "c\nline two\n\nend"));
  DocumentCounts counts(document);
  const QString text = document.toPlainText();
  for (int from = 0; from <= text.size(); ++from) {
    for (int to = from; to <= text.size(); ++to) {
      if (text[std::min<int>(from, text.size() - 1)].isLowSurrogate() ||
          text[std::min<int>(to, text.size() - 1)].isLowSurrogate()) {
        continue;
      }
      ASSERT_EQ(counts.CodePointsBetween(from, to), CountText(text.mid(from, to - from)).characters)
          << from << ".." << to;
    }
  }
}

// Edits inside lines long enough to be counted in pieces: typing, erasing and replacing
// across the pieces' borders, with characters outside the basic plane and stray halves
// of them, keep the totals and the code point counts equal to a count from scratch.
TEST(DocumentCounts, EditsInsideLongLinesMatchACountFromScratch) {
  QTextDocument document;
  document.setDocumentLayout(new NoLayout(&document));
  QString longLine;
  for (int i = 0; longLine.size() < 3 * DocumentCounts::kLongLine; ++i) {
    longLine += i % 7 == 0 ? QString::fromUtf8("\xF0\x9F\x98\x80 ") : QStringLiteral("word%1 ").arg(i);
  }
  document.setPlainText(QStringLiteral("short\n") + longLine + QStringLiteral("\n") + longLine.left(5000));
  DocumentCounts counts(document);
  QRandomGenerator random(20261219);
  const QStringList pieces = {QStringLiteral("x"), QStringLiteral(" "), QStringLiteral("ab cd"), QStringLiteral("\t"),
                              QString::fromUtf8("\xF0\x9F\x98\x80"), QString(QChar(0xD83D)),
                              QString(QChar(0xDE00)), QString(3000, u'y')};
  for (int step = 0; step < 500; ++step) {
    const QTextBlock block = document.findBlockByNumber(1 + static_cast<int>(random.bounded(2)));
    const int length = block.length() - 1;
    const int a = block.position() + static_cast<int>(random.bounded(length + 1));
    const int b = std::min(block.position() + length, a + static_cast<int>(random.bounded(40)));
    QTextCursor cursor(&document);
    cursor.setPosition(a);
    switch (random.bounded(3)) {
      case 0:
        cursor.insertText(pieces[static_cast<int>(random.bounded(pieces.size()))]);
        break;
      case 1:
        cursor.setPosition(b, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
      default:
        cursor.setPosition(b, QTextCursor::KeepAnchor);
        cursor.insertText(pieces[static_cast<int>(random.bounded(pieces.size() - 1))]);
        break;
    }
    const QString text = document.toPlainText();
    ASSERT_EQ(counts.Totals(), CountText(text)) << "after step " << step;
    const int from = static_cast<int>(random.bounded(text.size() + 1));
    const int to = static_cast<int>(random.bounded(text.size() + 1));
    ASSERT_EQ(counts.CodePointsBetween(from, to),
              CountText(text.mid(std::min(from, to), std::abs(to - from))).characters)
        << from << ".." << to << " after step " << step;
  }
  EXPECT_GE(document.findBlockByNumber(1).length(), DocumentCounts::kLongLine);
}

TEST(StatusBar, ShowsCaretSelectionAndTotalsWhileTyping) {
  EditorHarness h;
  auto* bar = h.Main().findChild<TStatusBar*>(QStringLiteral("StatusBar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->LabelCaret->text(), QStringLiteral("Ln 1, Col 1"));
  EXPECT_EQ(bar->LabelCounts->text(), QStringLiteral("0 words, 0 characters"));

  h.Type(QString::fromUtf8("Hello \xF0\x9F\x98\x80 world"));
  TMemo* memo = h.Main().MemoMain();
  QTest::keyClick(memo, Qt::Key_Return);
  h.Type(QStringLiteral("second"));
  EXPECT_EQ(bar->LabelCaret->text(), QStringLiteral("Ln 2, Col 7"));
  EXPECT_EQ(bar->LabelCounts->text(), QStringLiteral("4 words, 20 characters"));
  EXPECT_FALSE(bar->LabelSelection->isVisibleTo(bar));

  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(6);  // before the emoji
  memo->setTextCursor(cursor);
  EXPECT_EQ(bar->LabelCaret->text(), QStringLiteral("Ln 1, Col 7"));
  cursor.setPosition(8);  // after it: one column further
  memo->setTextCursor(cursor);
  EXPECT_EQ(bar->LabelCaret->text(), QStringLiteral("Ln 1, Col 8"));
  cursor.setPosition(memo->document()->characterCount() - 1, QTextCursor::KeepAnchor);
  memo->setTextCursor(cursor);
  EXPECT_TRUE(bar->LabelSelection->isVisibleTo(bar));
  EXPECT_EQ(bar->LabelSelection->text(), QStringLiteral("13 selected"));  // " world", break, "second"

  h.Main().SetDocumentText("one two\r\nthree\r\n");
  EXPECT_EQ(bar->LabelCounts->text(), QStringLiteral("3 words, 14 characters"));
  h.prompt.confirms = {true};
  h.Trigger("MenuItemNew");
  EXPECT_EQ(bar->LabelCounts->text(), QStringLiteral("0 words, 0 characters"));
}

}  // namespace
}  // namespace lockleaf::ui
