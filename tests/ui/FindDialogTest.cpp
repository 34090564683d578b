// The find and replace dialogs on a whole editor: searches that go round the end with a
// note, the marks on every match, where the keyboard is after a notice, and replacing
// whose replacement holds the search text.
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>

#include <utility>
#include <vector>

#include "UiTestSupport.h"
#include "ui/document/EditorSearch.h"
#include "ui/document/FindDialogs.h"
#include "ui/document/MatchHighlighter.h"

namespace lockleaf::ui {
namespace {

using test::Child;
using test::Click;
using test::EditorHarness;

// The marks are refreshed once the event loop turns.
void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

using Span = std::pair<int, int>;  // widget positions [from, to)

MatchHighlighter* Highlighter(QPlainTextEdit* memo) { return Child<MatchHighlighter>(memo, "FindMarks"); }

std::vector<Span> Marks(QPlainTextEdit* memo) {
  MatchHighlighter* marks = Highlighter(memo);
  return marks != nullptr ? marks->Spans() : std::vector<Span>{};
}

// The colour on screen at the start of the character at `position`, below the baseline:
// background, not ink, for letters without a descender.
QColor ShownAt(QPlainTextEdit* memo, int position) {
  QTextCursor at(memo->document());
  at.setPosition(position);
  const QRect r = memo->cursorRect(at);
  const QImage shot = memo->viewport()->grab().toImage();
  const qreal scale = shot.devicePixelRatio();
  return shot.pixelColor(QPoint(static_cast<int>((r.left() + 1) * scale), static_cast<int>((r.bottom() - 1) * scale)));
}

Span Selected(QPlainTextEdit* memo) {
  const QTextCursor c = memo->textCursor();
  return {c.selectionStart(), c.selectionEnd()};
}

// Presses of the find button, each giving the selection, the note and the boxes.
struct Press {
  Span selection;
  QString note;  // the dialog's note after the press
  QStringList messages;
};

struct WrapCase {
  const char* name;
  const char* document;
  QString search;
  bool forward;
  std::vector<Press> presses;
};

class FindDialogWraps : public ::testing::TestWithParam<WrapCase> {};

TEST_P(FindDialogWraps, PressesGoRoundWithANoteAndBoxOnlyWithoutAnyMatch) {
  const WrapCase& c = GetParam();
  EditorHarness h;
  h.Main().SetDocumentText(c.document);
  h.Trigger("MenuItemFind");
  TFindDialog* dialog = h.Main().FindDialog();
  QStringList notes;
  dialog->onNote = [&](const QString& note) { notes << note; };
  dialog->SetFindText(c.search);
  if (!c.forward) Click(dialog, "RadioButtonBackward");
  QStringList expectedNotes;
  int step = 0;
  for (const Press& p : c.presses) {
    h.prompt.Clear();
    Click(dialog, "ButtonFind");
    if (p.messages.isEmpty()) {
      EXPECT_EQ(Selected(h.Main().MemoMain()), p.selection) << "press " << step;
    }
    EXPECT_EQ(dialog->NoteText(), p.note) << "press " << step;
    EXPECT_EQ(h.prompt.Messages(), p.messages) << "press " << step;
    if (!p.note.isEmpty()) expectedNotes << p.note;
    ++step;
  }
  EXPECT_EQ(notes, expectedNotes);
  dialog->reject();
}

const QString kStart = QString::fromLatin1(kWrappedToStartNote);
const QString kEnd = QString::fromLatin1(kWrappedToEndNote);

INSTANTIATE_TEST_SUITE_P(
    Cases, FindDialogWraps,
    ::testing::Values(
        WrapCase{"Forward", "one two\r\none", QStringLiteral("one"), true,
                 {{{0, 3}, {}, {}}, {{8, 11}, {}, {}}, {{0, 3}, kStart, {}}, {{8, 11}, {}, {}}}},
        WrapCase{"Backward", "one two\r\none", QStringLiteral("one"), false,
                 {{{8, 11}, {}, {}}, {{0, 3}, {}, {}}, {{8, 11}, kEnd, {}}}},
        WrapCase{"OneMatchIsSelectedEachTime", "x one x", QStringLiteral("one"), true,
                 {{{2, 5}, {}, {}}, {{2, 5}, kStart, {}}}},
        WrapCase{"NoMatchKeepsTheNotFoundBox", "one two", QStringLiteral("three"), true,
                 {{{}, {}, {"Could not find \"three\" in Memo."}}, {{}, {}, {"Could not find \"three\" in Memo."}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindKeys, F3AndShiftF3GoRoundWithANote) {
  EditorHarness h;
  h.Main().SetDocumentText("ab ab");
  h.Trigger("MenuItemFind");
  TFindDialog* dialog = h.Main().FindDialog();
  QStringList notes;
  dialog->onNote = [&](const QString& note) { notes << note; };
  dialog->SetFindText(QStringLiteral("ab"));
  Click(dialog, "ButtonFind");
  h.Trigger("MenuItemFindNext");
  EXPECT_EQ(Selected(h.Main().MemoMain()), (Span{3, 5}));
  h.Trigger("MenuItemFindNext");
  EXPECT_EQ(Selected(h.Main().MemoMain()), (Span{0, 2}));
  h.Trigger("MenuItemFindPrevious");  // nothing before the first: round to the last
  EXPECT_EQ(Selected(h.Main().MemoMain()), (Span{3, 5}));
  EXPECT_EQ(notes, (QStringList{kStart, kEnd}));
  EXPECT_TRUE(h.prompt.notices.empty());
  dialog->reject();
}

TEST(FindKeys, WithoutAHandlerTheNoteGoesToTheWindowsStatusBar) {
  EditorHarness h;
  h.Main().SetDocumentText("ab");
  h.Trigger("MenuItemFind");
  h.Main().FindDialog()->SetFindText(QStringLiteral("ab"));
  Click(h.Main().FindDialog(), "ButtonFind");
  EXPECT_TRUE(h.Main().statusBar()->currentMessage().isEmpty());
  Click(h.Main().FindDialog(), "ButtonFind");
  EXPECT_EQ(h.Main().statusBar()->currentMessage(), kStart);
  h.Main().FindDialog()->reject();
}

// Enter after a notice must search again, never reach the document: the keyboard is
// back in the search field, even when the editor had it before.
TEST(FindFocus, AfterANoticeEnterSearchesAgain) {
  struct Case {
    const char* search;
    QStringList messages;  // of the press that follows Enter
  };
  for (const Case& c : {Case{"zzz", {"Could not find \"zzz\" in Memo."}}, Case{"one", {}}}) {
    SCOPED_TRACE(c.search);
    EditorHarness h;
    h.Main().SetDocumentText("one two");
    h.Main().show();
    h.Trigger("MenuItemFind");
    TFindDialog* dialog = h.Main().FindDialog();
    dialog->SetFindText(QString::fromLatin1(c.search));
    Click(dialog, "ButtonFind");  // "one": selects the only match; the next press goes round
    Settle();
    h.Main().activateWindow();
    h.Main().MemoMain()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &h.Main(); }));
    h.prompt.Clear();
    Click(dialog, "ButtonFind");  // a box, or the note of going round
    // A dialog shares activation with its parent, so waiting for it to become active
    // would not wait at all: wait for the application's active window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == dialog; }));
    QLineEdit* field = Child<QLineEdit>(dialog, "EditFindText");
    EXPECT_EQ(QApplication::focusWidget(), field);
    h.prompt.Clear();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(h.Main().DocumentText(), "one two");
    EXPECT_EQ(h.prompt.Messages(), c.messages);
    dialog->reject();
  }
}

TEST(FindMarks, EveryMatchIsMarkedFollowingTheSearchTextAndCaseUntilTheDialogCloses) {
  EditorHarness h;
  h.Main().SetDocumentText("one two one\r\nONE");
  h.Main().show();
  QPlainTextEdit* memo = h.Main().MemoMain();
  h.Trigger("MenuItemFind");
  TFindDialog* dialog = h.Main().FindDialog();
  dialog->SetFindText(QStringLiteral("one"));
  Settle();
  EXPECT_EQ(Marks(memo), (std::vector<Span>{{0, 3}, {8, 11}, {12, 15}}));
  Child<QAbstractButton>(dialog, "CheckBoxCaseSensitive")->setChecked(true);
  Settle();
  EXPECT_EQ(Marks(memo), (std::vector<Span>{{0, 3}, {8, 11}}));
  dialog->SetFindText(QStringLiteral("two"));
  Settle();
  EXPECT_EQ(Marks(memo), (std::vector<Span>{{4, 7}}));

  // An edit moves the marks with the text.
  memo->moveCursor(QTextCursor::Start);
  h.Type(QStringLiteral("two "));
  Settle();
  EXPECT_EQ(Marks(memo), (std::vector<Span>{{0, 3}, {8, 11}}));

  dialog->hide();  // as closing does, and as the window system may
  Settle();
  EXPECT_TRUE(Marks(memo).empty());
}

TEST(FindMarks, TheDialogInUseIsMarkedAndClosingItHandsOverToTheOther) {
  EditorHarness h;
  h.Main().SetDocumentText("ab cd ab");
  h.Main().show();
  QPlainTextEdit* memo = h.Main().MemoMain();
  h.Trigger("MenuItemFind");
  h.Main().FindDialog()->SetFindText(QStringLiteral("ab"));
  h.Trigger("MenuItemReplace");
  h.Main().ReplaceDialog()->SetFindText(QStringLiteral("cd"));
  Settle();
  EXPECT_EQ(Marks(memo), (std::vector<Span>{{3, 5}}));
  h.Main().ReplaceDialog()->reject();
  Settle();
  EXPECT_EQ(Marks(memo), (std::vector<Span>{{0, 2}, {6, 8}}));
  h.Main().FindDialog()->reject();
  Settle();
  EXPECT_TRUE(Marks(memo).empty());
}

TEST(FindMarks, TheCurrentMatchStaysSelectedAndStandsOut) {
  EditorHarness h;
  h.Main().SetDocumentText("ab ab ab");
  h.Main().show();
  QPlainTextEdit* memo = h.Main().MemoMain();
  h.Trigger("MenuItemFind");
  TFindDialog* dialog = h.Main().FindDialog();
  dialog->SetFindText(QStringLiteral("ab"));
  Click(dialog, "ButtonFind");
  Click(dialog, "ButtonFind");
  Settle();
  EXPECT_EQ(Selected(memo), (Span{3, 5}));
  const std::vector<MatchHighlighter::Mark>& marks = Highlighter(memo)->Marks();
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ((std::vector<bool>{marks[0].current, marks[1].current, marks[2].current}),
            (std::vector<bool>{false, true, false}));
  dialog->reject();
}

// In a long document only the part in view and a margin is marked, and scrolling brings
// the marks along.
TEST(FindMarks, OnlyTheTextInViewIsMarkedAndScrollingFollows) {
  EditorHarness h;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " match\r\n";
  h.Main().SetDocumentText(text);
  h.Main().resize(600, 400);
  h.Main().show();
  QPlainTextEdit* memo = h.Main().MemoMain();
  h.Trigger("MenuItemFind");
  TFindDialog* dialog = h.Main().FindDialog();
  dialog->SetFindText(QStringLiteral("match"));
  Settle();
  const int lastStart = memo->document()->lastBlock().previous().position();
  auto marked = [&](int position) {
    for (const Span& s : Marks(memo)) {
      if (s.first <= position && position < s.second) return true;
    }
    return false;
  };
  const int firstMatch = static_cast<int>(QStringLiteral("line 0 ").size());
  EXPECT_TRUE(marked(firstMatch));
  EXPECT_FALSE(marked(lastStart + 11));

  memo->verticalScrollBar()->setValue(memo->verticalScrollBar()->maximum());
  Settle();
  EXPECT_FALSE(marked(firstMatch));
  EXPECT_TRUE(marked(lastStart + 11));  // "line 19999 match"
  // Painted where the text is after the scroll: the match is tinted, the word before not.
  const QColor unmarked = ShownAt(memo, lastStart);
  EXPECT_NE(ShownAt(memo, lastStart + 11), unmarked);
  dialog->reject();
  Settle();
  EXPECT_EQ(ShownAt(memo, lastStart + 11), unmarked);
}

// Replacing with a text that holds the search text: "Replace" moves on past its own
// replacement and only meets it again after going round, with the note; "Replace all"
// replaces what was there, once, in one undo step.
TEST(FindReplace, AReplacementHoldingTheSearchTextIsNotReplacedAgain) {
  EditorHarness h;
  h.Main().SetDocumentText("xa ya");
  h.Trigger("MenuItemReplace");
  TReplaceDialog* dialog = h.Main().ReplaceDialog();
  QPlainTextEdit* memo = h.Main().MemoMain();
  dialog->SetFindText(QStringLiteral("a"));
  dialog->SetReplaceText(QStringLiteral("ba"));
  Click(dialog, "ButtonFind");
  EXPECT_EQ(Selected(memo), (Span{1, 2}));
  Click(dialog, "ButtonReplace");
  EXPECT_EQ(h.Main().DocumentText(), "xba ya");
  EXPECT_EQ(Selected(memo), (Span{5, 6}));
  EXPECT_TRUE(dialog->NoteText().isEmpty());
  Click(dialog, "ButtonReplace");
  EXPECT_EQ(h.Main().DocumentText(), "xba yba");
  EXPECT_EQ(Selected(memo), (Span{2, 3}));  // the first replacement's "a", after going round
  EXPECT_EQ(dialog->NoteText(), kStart);

  const int before = h.Main().History().Current();
  Click(dialog, "ButtonReplaceAll");
  EXPECT_EQ(h.Main().DocumentText(), "xbba ybba");
  EXPECT_EQ(h.Main().History().Current(), before + 1);
  EXPECT_EQ(h.prompt.Messages(), QStringList{"2 occurrences replaced"});
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(h.Main().DocumentText(), "xba yba");
  dialog->reject();
}

}  // namespace
}  // namespace lockleaf::ui
