// Undo after a load: every way the text can change is one step that Undo takes back, and
// Undo stops at the loaded text (never an empty editor, never text the user did not have).
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QTextCursor>

#include <functional>

#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

void OpenText(EditorHarness& h, const QByteArray& bytes) {
  const QString path = h.Dir() + QStringLiteral("loaded.txt");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  h.prompt.openFiles = {path};
  h.Trigger("MenuItemOpen");
}

struct EditPath {
  const char* name;
  std::function<void(TMemo&)> edit;
};

void PrintTo(const EditPath& p, std::ostream* os) { *os << p.name; }

// Ways past the key handler and the Edit menu: what the widget's context menu, a
// middle-click paste and an input method do.
const EditPath kPaths[] = {
    {"InputMethodCommit",
     [](TMemo& memo) {
       memo.moveCursor(QTextCursor::End);
       QInputMethodEvent commit;
       commit.setCommitString(QStringLiteral("word"));
       QApplication::sendEvent(&memo, &commit);
     }},
    {"WidgetPaste",
     [](TMemo& memo) {
       QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
       memo.moveCursor(QTextCursor::End);
       memo.paste();
     }},
    {"WidgetCut",
     [](TMemo& memo) {
       memo.selectAll();
       memo.cut();
     }},
    {"CursorDelete",
     [](TMemo& memo) {
       QTextCursor cursor = memo.textCursor();
       cursor.setPosition(0);
       cursor.setPosition(6, QTextCursor::KeepAnchor);
       cursor.removeSelectedText();
     }},
};

class UndoEveryPath : public ::testing::TestWithParam<EditPath> {};

TEST_P(UndoEveryPath, OneUndoTakesTheEditBackToTheLoadedTextAndStopsThere) {
  EditorHarness h;
  h.EachCharUndo(false);
  OpenText(h, "loaded text");
  const std::string loaded = h.Main().DocumentText();
  ASSERT_EQ(loaded, "loaded text\r\n");
  GetParam().edit(*h.Main().MemoMain());
  const std::string edited = h.Main().DocumentText();
  ASSERT_NE(edited, loaded);
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  ASSERT_TRUE(h.Item("MenuItemUndo")->isEnabled());
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(h.Main().DocumentText(), loaded);
  EXPECT_TRUE(h.Main().CurrentFileSaved());  // back at the text of the file
  EXPECT_FALSE(h.Item("MenuItemUndo")->isEnabled());
  h.Trigger("MenuItemRedo");
  EXPECT_EQ(h.Main().DocumentText(), edited);
}

INSTANTIATE_TEST_SUITE_P(Paths, UndoEveryPath, ::testing::ValuesIn(kPaths),
                         [](const auto& info) { return std::string(info.param.name); });

// Without "each CHAR" a typed word is one step.
TEST(UndoEveryPath, TypedWordsAreOneStepEachAndUndoStopsAtTheLoadedText) {
  EditorHarness h;
  h.EachCharUndo(false);
  OpenText(h, "loaded");
  h.Main().MemoMain()->moveCursor(QTextCursor::End);
  h.Type(QStringLiteral("one two "));
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(h.Main().DocumentText(), "loaded\r\none ");
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(h.Main().DocumentText(), "loaded\r\n");
  EXPECT_FALSE(h.Item("MenuItemUndo")->isEnabled());
}

}  // namespace
}  // namespace lockleaf::ui::test
