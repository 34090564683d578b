// Undo and redo against a naive reference that keeps a whole copy of the text after every
// step and shows a step by giving a fresh editor the whole copy: after each step of a
// random sequence of edits, undos and redos the editor must hold exactly what the
// reference shows, line breaks, unusual characters and caret included.
#include <QFile>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <random>
#include <vector>

#include "UiTestSupport.h"
#include "ui/model/DocumentText.h"

namespace lockleaf::ui::test {
namespace {

struct Copy {
  QString raw;
  int caret = 0;
};

// The text an editor holds after being given the copy whole.
QString ShownWhole(const QString& raw) {
  QPlainTextEdit fresh;
  fresh.setPlainText(FromDocumentBytes(ToDocumentBytes(raw)));
  return fresh.document()->toRawText();
}

// Runs `steps` random steps from `loaded` with the given seed; the first failing step ends it.
void RunAgainstReference(const QByteArray& loaded, unsigned seed, int steps) {
  EditorHarness h;
  h.EachCharUndo(true);
  const QString path = h.Dir() + QStringLiteral("loaded.txt");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(loaded);
  }
  h.prompt.openFiles = {path};
  h.Trigger("MenuItemOpen");
  TMemo& memo = *h.Main().MemoMain();
  QTextDocument& doc = *memo.document();

  std::vector<Copy> copies{{doc.toRawText(), 0}};
  std::size_t current = 0;
  std::mt19937 rng(seed);
  auto below = [&](int n) { return n <= 0 ? 0 : static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Inserted pieces: plain, line breaks as LF, CR LF and a lone CR, characters outside
  // the basic plane and a non-breaking space.
  const QString pieces[] = {QStringLiteral("abc"),  QStringLiteral("x\ny"),        QStringLiteral("\r\n"),
                            QStringLiteral("r\rr"), QStringLiteral("\U0001F600!"), QString(QChar(0x00A0)),
                            QStringLiteral("é\n\n")};
  auto record = [&] {
    copies.resize(current + 1);
    copies.push_back({doc.toRawText(), memo.textCursor().position()});
    ++current;
  };
  for (int step = 0; step < steps; ++step) {
    const int length = doc.characterCount() - 1;
    // Positions between whole characters, as a user reaches them: never inside a
    // surrogate pair.
    const QString raw = doc.toRawText();
    auto whole = [&](int at) { return at > 0 && at < length && raw[at].isLowSurrogate() ? at + 1 : at; };
    const int choice = below(10);
    const char* what = "";
    if (choice < 3) {
      what = "type";
      QTextCursor cursor = memo.textCursor();
      cursor.setPosition(whole(below(length + 1)));
      memo.setTextCursor(cursor);
      h.Type(QString(QChar(u'a' + below(26))));
      record();
    } else if (choice < 5) {
      what = "insert";
      QTextCursor cursor(&doc);
      cursor.setPosition(whole(below(length + 1)));
      cursor.insertText(pieces[below(std::size(pieces))]);
      record();
    } else if (choice < 6 && length > 0) {
      what = "remove";
      QTextCursor cursor(&doc);
      const int from = whole(below(length));
      cursor.setPosition(from);
      cursor.setPosition(whole(std::min(length, from + 1 + below(8))), QTextCursor::KeepAnchor);
      cursor.removeSelectedText();
      record();
    } else if (choice < 8) {
      what = "undo";
      EXPECT_EQ(h.Item("MenuItemUndo")->isEnabled(), current > 0) << step;
      h.Trigger("MenuItemUndo");
      if (current > 0) --current;
    } else {
      what = "redo";
      EXPECT_EQ(h.Item("MenuItemRedo")->isEnabled(), current + 1 < copies.size()) << step;
      h.Trigger("MenuItemRedo");
      if (current + 1 < copies.size()) ++current;
    }
    const bool walked = what[0] == 'u' || what[0] == 'r';
    const QString expected = walked ? ShownWhole(copies[current].raw) : copies[current].raw;
    ASSERT_TRUE(doc.toRawText() == expected)
        << doc.toRawText().toStdU32String().size() << " vs " << expected.toStdU32String().size() << ", seed " << seed << ", step " << step << " (" << what << ")";
    if (walked && current > 0) {
      EXPECT_EQ(memo.textCursor().position(), std::min(copies[current].caret, doc.characterCount() - 1))
          << "seed " << seed << ", step " << step;
    }
    // The text the shown one stands for is what the next edit starts from.
    if (walked) copies[current].raw = doc.toRawText();
  }
  h.Main().MarkSaved();
}

// Characters the document form does not keep as they are (a line separator, an unpaired
// surrogate) come back from undo and redo as a whole copy shows them.
TEST(UndoReference, CharactersOutsideTheDocumentFormAreShownAsAWholeCopyShowsThem) {
  for (const QString& odd : {QString(QChar(0x2028)), QString(QChar(0xD800))}) {
    EditorHarness h;
    h.EachCharUndo(true);
    TMemo& memo = *h.Main().MemoMain();
    QTextDocument& doc = *memo.document();
    h.Type(QStringLiteral("ab"));
    QTextCursor cursor(&doc);
    cursor.setPosition(1);
    cursor.insertText(odd);
    const QString withOdd = doc.toRawText();
    memo.moveCursor(QTextCursor::End);
    h.Type(QStringLiteral("c"));
    h.Trigger("MenuItemUndo");
    EXPECT_TRUE(doc.toRawText() == ShownWhole(withOdd)) << doc.toRawText().size();
    h.Trigger("MenuItemRedo");
    EXPECT_TRUE(doc.toRawText() == ShownWhole(withOdd + QStringLiteral("c"))) << doc.toRawText().size();
    h.Main().MarkSaved();
  }
}

struct Start {
  const char* name;
  QByteArray loaded;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

class UndoReference : public ::testing::TestWithParam<Start> {};

// Fewer steps than the ring holds, so that the reference never has to forget a copy.
TEST_P(UndoReference, EveryUndoAndRedoShowsWhatAWholeCopyShows) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) RunAgainstReference(GetParam().loaded, seed, 90);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, UndoReference,
    ::testing::Values(Start{"Empty", ""}, Start{"Lines", "first line\r\nsecond\r\n\r\nfourth"},
                      Start{"LongLines", QByteArray(300, 'w') + "\r\n" + QByteArray(2000, 'v')}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lockleaf::ui::test
