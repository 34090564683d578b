// Whole commands of the main window through the scripted prompt: typing and undo,
// closing and the unsaved-work questions, settings and the temporary folder, find and
// the time stamp in the window, attachments and drops.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <chrono>
#include <functional>
#include <future>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "store/EditorSettings.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/model/DocumentText.h"
#include "ui/document/EditorWidgets.h"
#include "ui/document/FindDialogs.h"
#include "ui/keys/FormSend.h"
#include "ui/shell/SingleInstance.h"

namespace lockleaf::ui::test {
namespace {

// Drives the real main window through an EditorHarness: a test triggers menu items by object name,
// types into the editor or calls a handler, then compares text, history, saved flag and attachment
// rows. Answers to dialogs are queued in h.prompt before the command that needs them, and what the
// program showed or asked is read back from the same object afterwards. That makes order matter: a
// missing or surplus answer changes what the next command does, and Clear() separates the prompts
// of the preparation from those under test. Tests share no state, since they build their own
// harness, and the two small readers here give the visible text and the attachment paths.
QString Shown(EditorHarness& h) { return h.Main().MemoMain()->toPlainText(); }



QStringList Rows(EditorHarness& h) { return h.Main().Attachments(); }

// ---- Typing and the undo ring ----

TEST(EditorUndo, EachCharacterIsRecordedAndUndoneInTurn) {
  EditorHarness h;
  h.EachCharUndo();
  h.Type(QStringLiteral("abc"));
  h.Main().MarkSaved();  // the flag follows the text: unsaved while it differs
  QStringList seen;
  // Asserts the item before each step, so a ring that ran out early stops the test here. The third
  // undo reaches the empty text the document started with, which is why three characters allow
  // exactly three undos.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(h.Item("MenuItemUndo")->isEnabled());
    h.Trigger("MenuItemUndo");
    seen << Shown(h);
  }
  EXPECT_EQ(seen, (QStringList{"ab", "a", ""}));
  EXPECT_FALSE(h.Item("MenuItemUndo")->isEnabled());
  EXPECT_TRUE(h.Item("MenuItemRedo")->isEnabled());
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  for (int i = 0; i < 3; ++i) h.Trigger("MenuItemRedo");
  EXPECT_EQ(Shown(h), QStringLiteral("abc"));
  EXPECT_FALSE(h.Item("MenuItemRedo")->isEnabled());
  EXPECT_TRUE(h.Main().CurrentFileSaved());  // back at the saved text
}

// Shows what the coarser recording costs: text typed since the last space is in no snapshot, so
// undo drops it and redo cannot bring it back.
TEST(EditorUndo, WithoutEachCharOnlySpaceAndEnterAreRecorded) {
  EditorHarness h;
  h.EachCharUndo(false);
  h.Type(QStringLiteral("ab cd"));
  // Five keys give one entry: index 0 is the starting text, the space makes index 1 with "ab ",
  // and "cd" is typed afterwards without being recorded.
  EXPECT_EQ(h.Main().History().Current(), 1);
  EXPECT_EQ(h.Main().History().At(1).Text(), QStringLiteral("ab "));
  // Steps from index 1 to index 0, so "ab " and the unrecorded "cd" vanish together. The redo
  // below returns to the snapshot "ab ", not to "ab cd".
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(Shown(h), QString());
  h.Trigger("MenuItemRedo");
  EXPECT_EQ(Shown(h), QStringLiteral("ab "));
}

// A snapshot is the text after the key, the character where the caret was, with the
// caret; the document's text at its start is where undo goes back to.
TEST(EditorUndo, SnapshotsHoldTheTextAfterTheKeyAndUndoRestoresTheCaret) {
  EditorHarness h;
  h.EachCharUndo();
  const QString path = h.Dir() + QStringLiteral("hello.txt");
  WriteFile(path, "hello");
  h.prompt.openFiles = {path};
  h.Trigger("MenuItemOpen");
  TMemo* memo = h.Main().MemoMain();
  // Puts the caret at 0 so that x and y land in front of the loaded text, giving "xyhello" plus
  // the line end that loading leaves after the last line.
  memo->moveCursor(QTextCursor::Start);
  h.Type(QStringLiteral("xy"));
  QTextCursor cursor = memo->textCursor();
  // In "xyhello" the letters sit at x0 y1 h2 e3 l4 l5 o6, so positions 4 to 6 cover both l's and
  // the typed Z replaces them in a single recorded step.
  cursor.setPosition(4);
  cursor.setPosition(6, QTextCursor::KeepAnchor);  // "ll"
  memo->setTextCursor(cursor);
  h.Type(QStringLiteral("Z"));
  EXPECT_EQ(Shown(h), QStringLiteral("xyheZo\n"));
  struct Step {
    const char* text;
    int caret;
  };
  // The carets are those stored after the keys: 2 after y, 1 after x, 0 for the loaded text. The
  // first undo therefore goes to 2, not to the selection at 4 that Z replaced.
  for (const Step& step : {Step{"xyhello\n", 2}, Step{"xhello\n", 1}, Step{"hello\n", 0}}) {
    h.Trigger("MenuItemUndo");
    EXPECT_EQ(Shown(h), QString::fromLatin1(step.text));
    EXPECT_EQ(memo->textCursor().position(), step.caret) << step.text;
  }
  h.Trigger("MenuItemRedo");
  EXPECT_EQ(Shown(h), QStringLiteral("xhello\n"));
  EXPECT_EQ(memo->textCursor().position(), 1);
}

// Without "each CHAR" only a space and Enter record typing, but erasing, pasting and
// cutting are always recorded, each with the text after it.
TEST(EditorUndo, EraseCutPasteAndEnterAreRecordedEvenWithoutEachChar) {
  EditorHarness h;
  h.EachCharUndo(false);
  TMemo* memo = h.Main().MemoMain();
  // Snapshots hold the document's raw text, where Qt marks a block break with this character and
  // not with a newline, so the expected Enter entry has to be built with it.
  const QChar br = QChar::ParagraphSeparator;
  struct Step {
    const char* what;
    std::function<void()> edit;
    QString recorded;  // empty: nothing recorded
  };
  // The steps run in order on one document and build on each other: "ab", "ab" plus break, "ab",
  // "abP", "bP", "P". Moving or adding a step changes the expected text of those after it.
  const std::vector<Step> steps = {
      {"letters", [&] { h.Type(QStringLiteral("ab")); }, {}},
      {"Enter", [&] { QTest::keyClick(memo, Qt::Key_Return); }, QStringLiteral("ab") + br},
      {"Backspace", [&] { QTest::keyClick(memo, Qt::Key_Backspace); }, QStringLiteral("ab")},
      {"Paste",
       [&] {
         // Paste takes its text from the scripted clipboard, so the result does not depend on what
         // the desktop's clipboard holds.
         h.prompt.clipboard = QStringLiteral("P");
         h.Trigger("MenuItemPaste");
       },
       QStringLiteral("abP")},
      {"Delete at the start",
       [&] {
         memo->moveCursor(QTextCursor::Start);
         QTest::keyClick(memo, Qt::Key_Delete);
       },
       QStringLiteral("bP")},
      {"Cut",
       [&] {
         // Selects just the "b" of "bP". The cut leaves the caret at 0, and the last step relies
         // on that for its Backspace to have nothing to erase.
         memo->moveCursor(QTextCursor::Start);
         memo->moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
         h.Trigger("MenuItemCut");
       },
       QStringLiteral("P")},
      {"Backspace at the start changes nothing", [&] { QTest::keyClick(memo, Qt::Key_Backspace); }, {}},
  };
  for (const Step& step : steps) {
    // Copied as a number before the edit, because History() is read as a live reference and its
    // position moves with the edit.
    const int before = h.Main().History().Current();
    step.edit();
    const auto& history = h.Main().History();
    // Empty text serves as the mark for "no new entry", so this table cannot express a step whose
    // recorded text is itself empty.
    if (step.recorded.isEmpty()) {
      EXPECT_EQ(history.Current(), before) << step.what;
    } else {
      // Exactly one more: a command that recorded itself and also passed through the key recording
      // would advance by two and fail here.
      EXPECT_EQ(history.Current(), before + 1) << step.what;
      EXPECT_EQ(history.At(history.Current()).Text(), step.recorded) << step.what;
      EXPECT_EQ(history.At(history.Current()).caret, memo->textCursor().position()) << step.what;
    }
  }
  // The final Backspace recorded nothing, so the newest entry is still the cut's "P" and a single
  // undo leads back to "bP".
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(Shown(h), QStringLiteral("bP"));
}

// Undo and redo leave the view where it was instead of jumping to the top.
TEST(EditorUndo, UndoKeepsTheViewWhereItWas) {
  EditorHarness h;
  h.EachCharUndo();
  // A small shown window gives the editor a real viewport. 400 lines do not fit into it, so there
  // is a scroll position to lose.
  h.Main().resize(600, 400);
  h.Main().show();
  TMemo* memo = h.Main().MemoMain();
  QString text;
  for (int i = 0; i < 400; ++i) text += QStringLiteral("line %1\n").arg(i);
  memo->setPlainText(text);
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(memo->document()->findBlockByNumber(300).position());
  memo->setTextCursor(cursor);
  memo->ensureCursorVisible();
  h.Type(QStringLiteral("ab"));
  // Read after typing, since the key presses may scroll by themselves; only the movement caused by
  // undo is to be compared.
  const int top = memo->verticalScrollBar()->value();
  // With a top of 0 the comparison below would also pass for an undo that jumps to the start, so
  // the test would prove nothing.
  ASSERT_GT(top, 0);
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(memo->verticalScrollBar()->value(), top);
  EXPECT_EQ(memo->textCursor().blockNumber(), 300);
  h.Main().MarkSaved();
}

TEST(EditorUndo, NewKeyPressAfterUndoDisablesRedo) {
  EditorHarness h;
  h.EachCharUndo();
  h.Type(QStringLiteral("ab"));
  h.Trigger("MenuItemUndo");
  ASSERT_TRUE(h.Item("MenuItemRedo")->isEnabled());
  // History stood at "a" with "ab" still ahead of it. The new key records "ac" in that place, so
  // there is no later state left for redo.
  h.Type(QStringLiteral("c"));
  EXPECT_FALSE(h.Item("MenuItemRedo")->isEnabled());
}

// Ctrl+Z and Ctrl+Y typed in the editor reach the window's Undo and Redo, not the
// widget's own (disabled) undo.
TEST(EditorUndo, ShortcutsInTheEditorUseTheWindowHistory) {
  EditorHarness h;
  h.EachCharUndo();
  h.Main().show();
  h.Main().activateWindow();
  // Qt matches a window's shortcuts only while that window is active. Without this wait the Ctrl+Z
  // below could arrive too early and miss the menu item.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.Main()));
  h.Main().MemoMain()->setFocus();
  h.Type(QStringLiteral("ab"));
  QTest::keyClick(h.Main().MemoMain(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Shown(h), QStringLiteral("a"));
  QTest::keyClick(h.Main().MemoMain(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Shown(h), QStringLiteral("ab"));
  // "ab" was never saved, so closing would ask, and no answer is queued. Marking it saved lets
  // Close run without a question.
  h.Main().MarkSaved();
  h.Close();
}

// The shared snapshot form must always give exactly the text after the typed character,
// also after edits that bypass the key handler, large edits and undo.
TEST(EditorUndo, SnapshotsMatchTheTextAfterArbitraryEdits) {
  EditorHarness h;
  h.EachCharUndo();
  TMemo* memo = h.Main().MemoMain();
  QString big;
  for (int i = 0; i < 3000; ++i) big += QStringLiteral("line %1 with some text\n").arg(i);
  memo->setPlainText(big);
  // The fixed seed makes the run repeat the same edits, so the step number printed on failure is
  // enough to reach the same state again.
  QRandomGenerator rng(7);
  const QString alphabet = QStringLiteral("abc XYZ\u00E9");
  for (int step = 0; step < 300; ++step) {
    QTextCursor cursor = memo->textCursor();
    // characterCount includes the block end that Qt keeps after the last line, so one less is the
    // last valid caret position. bounded(length + 1) then yields 0 to length, with the very end
    // included.
    const int length = memo->document()->characterCount() - 1;
    const int pos = static_cast<int>(rng.bounded(length + 1));
    // Values 0, 1 and 2 pick deletion, insertion and undo; 3, 4 and 5 fall to the default, so
    // about half of the steps are key presses and get checked.
    switch (rng.bounded(6)) {
      case 0: {  // a deletion somewhere
        // Removes 0 to 199 characters, cut off at the document's end by std::min. The edit goes
        // through a copy of the cursor, not through a key press, which is the path that a snapshot
        // based on the previous one could miss.
        cursor.setPosition(pos);
        cursor.setPosition(std::min(length, pos + static_cast<int>(rng.bounded(200))), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
      }
      case 1:  // an insertion with a line break
        cursor.setPosition(pos);
        cursor.insertText(QStringLiteral("ins\nert"));
        break;
      case 2:
        // Undo is skipped while the item is disabled, as at the start, when nothing has been
        // recorded yet.
        if (h.Item("MenuItemUndo")->isEnabled()) h.Trigger("MenuItemUndo");
        break;
      default: {  // a key press
        cursor.setPosition(pos);
        // Unlike the edits above, a key press acts at the widget's own caret, so the moved copy
        // has to be set back into the editor first.
        memo->setTextCursor(cursor);
        const QString ch = alphabet.mid(static_cast<int>(rng.bounded(alphabet.size())), 1);
        EditorHarness::TypeInto(memo, ch);
        const auto& history = h.Main().History();
        // Checked only after a key press, because the edits made through a cursor add no entry of
        // their own. It is an ASSERT since later steps continue from the same history and would
        // only repeat the failure.
        ASSERT_EQ(history.At(history.Current()).Text(), memo->document()->toRawText()) << "step " << step;
      }
    }
  }
}

// ---- Closing, unsaved work, settings and the temporary folder ----

// An empty editor with attachments is work that New, Open, a drop or closing would lose.
TEST(EditorClose, AttachmentsAloneAreUnsavedWork) {
  EditorHarness h;
  // The row is accepted although the file was never created, so the test needs nothing on disk.
  // The editor stays empty, which leaves the row as the only thing to lose.
  h.Main().AddAttachmentRows({h.Dir() + QStringLiteral("x")});
  h.prompt.confirms = {false};
  h.Trigger("MenuItemNew");
  EXPECT_EQ(Rows(h), QStringList{h.Dir() + QStringLiteral("x")});
  // Answers are used up in order: the first Close takes No and is refused, the second takes Yes
  // and goes through.
  h.prompt.confirms = {false, true};
  EXPECT_FALSE(h.Close());
  EXPECT_TRUE(h.Close());
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question),
            (QStringList{"Do you want to proceed losing the current work?",
                         "Do you want to close losing your current work? ",
                         "Do you want to close losing your current work? "}));
}

TEST(EditorClose, OneKeystrokeAsksAndOnlyYesCloses) {
  EditorHarness h;
  h.Type(QStringLiteral("k"));
  // One No for one Close. The text must still be there afterwards, so refusing may not have
  // cleared anything on the way.
  h.prompt.confirms = {false};
  EXPECT_FALSE(h.Close());
  EXPECT_EQ(Shown(h), QStringLiteral("k"));
  h.prompt.confirms = {true};
  EXPECT_TRUE(h.Close());
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question),
            QStringList({"Do you want to close losing your current work? ",
                         "Do you want to close losing your current work? "}));
  // Captions are recorded apart from the question texts, and both attempts must show the same one.
  EXPECT_EQ(h.prompt.questionCaptions,
            QStringList({"Current file is NOT saved", "Current file is NOT saved"}));
}

TEST(EditorClose, TempFolderIsRemovedAndSettingsWrittenThenRead) {
  EditorHarness h(QString{});
  const QString temp = h.Dir() + QStringLiteral("temp");
  ASSERT_TRUE(QFileInfo(temp).isDir());
  // A file directly in the folder and another two levels down make sure that closing removes the
  // whole tree; removing a folder that is not empty would fail otherwise.
  QDir(temp).mkpath(QStringLiteral("sub/deeper"));
  WriteFile(temp + QStringLiteral("/attachment.zip"), "zip");
  WriteFile(temp + QStringLiteral("/sub/deeper/file.txt"), "x");
  // A first start without settings.ini: word wrap on, the attachments panel shown.
  EXPECT_TRUE(h.Item("MenuItemWordWrap")->isChecked());
  EXPECT_EQ(h.Main().MemoMain()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_TRUE(h.Item("MenuItemShowAttachments")->isChecked());
  EXPECT_FALSE(h.Item("MenuItemUndoRedoEnableOnEachCharacter")->isChecked());
  // The window is not shown here, so isVisible would be false in any case. isVisibleTo tells
  // whether the panel would appear once its window does.
  EXPECT_TRUE(h.Main().findChild<QGroupBox*>(QStringLiteral("GroupBoxAttachments"))->isVisibleTo(&h.Main()));
  // Turned off, they stay off: the written keys win over the first-start values.
  h.Trigger("MenuItemWordWrap");
  h.Trigger("MenuItemShowAttachments");
  // No answer is queued: changed settings are not unsaved work, so closing must go through without
  // a question.
  ASSERT_TRUE(h.Close());
  EXPECT_FALSE(QFileInfo::exists(temp));

  const store::EditorSettings written = store::LoadEditorSettings(h.Dir().toStdString());
  EXPECT_FALSE(written.wordWrap);
  EXPECT_FALSE(written.showAttachments);
  EXPECT_FALSE(written.enableUndoRedoForEachChar);
  // The loader above could agree with a writer that uses different key names. Reading the raw file
  // also pins the names and the 0/1 form; the font keys are checked by name only.
  const QByteArray ini = ReadFile(h.Dir() + QStringLiteral("settings.ini"));
  for (const char* key : {"WordWrap=0", "ShowAttachments=0", "EnableUndoRedoForEachChar=0", "FontName=",
                          "FontSize=", "FontColor=", "FontStyle=", "IsRSAKeysGenerated=0"}) {
    EXPECT_TRUE(ini.contains(key)) << key;
  }

  // Starts again on the same folder. Word wrap and the panel are now expected to be the opposite
  // of their first-start state, so these values can only have come from the file.
  h.Restart();
  EXPECT_FALSE(h.Item("MenuItemWordWrap")->isChecked());
  EXPECT_EQ(h.Main().MemoMain()->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_FALSE(h.Item("MenuItemShowAttachments")->isChecked());
  EXPECT_FALSE(h.Main().findChild<QGroupBox*>(QStringLiteral("GroupBoxAttachments"))->isVisibleTo(&h.Main()));
  EXPECT_FALSE(h.Item("MenuItemUndoRedoEnableOnEachCharacter")->isChecked());
  // Closing removed the folder, so its presence now shows that a start creates it anew.
  EXPECT_TRUE(QFileInfo(temp).isDir());
}

TEST(EditorClose, ChosenFontIsKeptForTheNextStart) {
  EditorHarness h;
  // Begins with the editor's current font and changes only size, bold and underline, so the checks
  // after the restart concern just these three and the colour.
  QFont font = h.Main().MemoMain()->font();
  font.setPointSize(17);
  font.setBold(true);
  font.setUnderline(true);
  h.prompt.fonts = {FontChoice{font, QColor(1, 2, 3)}};
  h.Trigger("MenuItemFont");
  EXPECT_EQ(h.Main().MemoMain()->font().pointSize(), 17);
  ASSERT_TRUE(h.Close());
  const QByteArray ini = ReadFile(h.Dir() + QStringLiteral("settings.ini"));
  // Underline is stored under the word Strike and comes back as underline after the restart.
  // Writer and reader must keep to the same word, or existing settings files lose the style.
  EXPECT_TRUE(ini.contains("FontStyle=BoldStrike")) << ini.constData();
  // The colour is written as blue, green, red: QColor(1, 2, 3) becomes 03 02 01 after the leading
  // 00. Three different values make a swapped channel visible.
  EXPECT_TRUE(ini.contains("FontColor=$00030201")) << ini.constData();
  h.Restart();
  EXPECT_EQ(h.Main().MemoMain()->font().pointSize(), 17);
  EXPECT_TRUE(h.Main().MemoMain()->font().bold());
  EXPECT_TRUE(h.Main().MemoMain()->font().underline());
  EXPECT_EQ(h.Main().MemoMain()->palette().color(QPalette::Text), QColor(1, 2, 3));
}

// ---- Unsaved-work questions of the document commands ----

TEST(EditorCommands, OpenAnsweredNoChangesNothing) {
  EditorHarness h;
  h.Type(QStringLiteral("work"));
  h.prompt.confirms = {false};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(Shown(h), QStringLiteral("work"));
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question),
            QStringList{"Do you want to proceed losing the current work?"});
  // No file dialog was opened at all, so the question comes before the choice of a file and No
  // ends the command there.
  EXPECT_TRUE(h.prompt.fileDialogTitles.empty());
}

// Cancelling the file dialog is no open: the work stays unsaved and closing still asks.
TEST(EditorCommands, OpenCancelledLeavesTheDocumentAsItWas) {
  EditorHarness h;
  h.Type(QStringLiteral("work"));
  h.prompt.confirms = {true};
  // An empty path is the scripted form of a cancelled file dialog. The Yes queued above is needed
  // to get as far as that dialog.
  h.prompt.openFiles = {QString()};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(Shown(h), QStringLiteral("work"));
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  // Drops the prompts of the open attempt. Close then has one No to use: had the cancelled open
  // marked the work as saved, Close would ask nothing and return true.
  h.prompt.Clear();
  h.prompt.confirms = {false};
  EXPECT_FALSE(h.Close());
}

// No earlier document's text can come back after New.
TEST(EditorCommands, NewClearsTextAttachmentsAndHistory) {
  EditorHarness h;
  h.EachCharUndo();
  h.Type(QStringLiteral("ab"));
  // Leaves "a" on screen with "ab" still ahead, so New has entries to forget in both directions.
  h.Trigger("MenuItemUndo");
  h.Main().AddAttachmentRows({QStringLiteral("/x")});
  h.prompt.confirms = {true};
  h.Trigger("MenuItemNew");
  EXPECT_EQ(Shown(h), QString());
  EXPECT_TRUE(Rows(h).isEmpty());
  EXPECT_FALSE(h.Item("MenuItemUndo")->isEnabled());
  EXPECT_FALSE(h.Item("MenuItemRedo")->isEnabled());
  // Triggered even though both items are disabled; neither may bring back "a" or "ab".
  h.Trigger("MenuItemUndo");
  h.Trigger("MenuItemRedo");
  EXPECT_EQ(Shown(h), QString());
  // The first key of the new document must have the empty text behind it. A starting entry left
  // from the old document would show up on this undo.
  h.Type(QStringLiteral("c"));
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(Shown(h), QString());
}

// Send warns about changes the sent copies carry and the file does not; an empty new
// document has none.
TEST(EditorCommands, SendAsksOnlyAboutChanges) {
  const QString question = QStringLiteral("Do you want to proceed?\r\n[Only the receiver can decode the message]");
  // The cases differ in what they do to a fresh editor before Send. Some end with the same empty
  // text and yet expect different answers, because what counts is the difference from the file or
  // from an empty new document.
  const struct {
    const char* name;
    std::function<void(EditorHarness&)> arrange;
    bool asks;
  } cases[] = {
      {"empty new document", [](EditorHarness&) {}, false},
      {"typed and erased again",
       [](EditorHarness& h) {
         h.Type(QStringLiteral("x"));
         // Clears the text without a key press. The document is new and empty again, so there is
         // nothing to warn about although a key was typed.
         h.Main().MemoMain()->clear();
       },
       false},
      {"new document with text", [](EditorHarness& h) { h.Type(QStringLiteral("x")); }, true},
      {"new document with an attachment",
       [](EditorHarness& h) {
         const QString path = h.Dir() + QStringLiteral("a.bin");
         WriteFile(path, "a");
         // The text stays empty; the row alone makes the copies sent differ from a new document.
         h.Main().AddAttachmentRows({path});
       },
       true},
      {"saved", [](EditorHarness& h) {
         h.Type(QStringLiteral("x"));
         h.Main().MarkSaved();
       },
       false},
      {"loaded file emptied",
       [](EditorHarness& h) {
         const QString path = h.Dir() + QStringLiteral("notes.txt");
         WriteFile(path, "kept");
         h.prompt.openFiles = {path};
         h.Trigger("MenuItemOpen");
         // The editor is as empty as in the first case, but the file holds "kept", so Send has to
         // ask.
         h.Main().MemoMain()->clear();
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorHarness h;
    c.arrange(h);
    // The loaded-file case has already used the file dialog. Clearing here leaves only what Send
    // itself asks or opens to be compared.
    h.prompt.Clear();
    h.prompt.confirms = {false};
    h.Main().MenuItemSendClick();
    EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question), c.asks ? QStringList{question} : QStringList{});
    // Without the question the send window opens; declined, it does not.
    EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Window).contains(QStringLiteral("FormSend")), !c.asks);
  }
}

// File > Friends opens the send window without its Encrypt button and never asks about
// the document, which it does not send; Send afterwards has its button back.
TEST(EditorCommands, FriendsOpensTheSendWindowForFriendsOnly) {
  EditorHarness h;
  h.Type(QStringLiteral("unsaved"));
  QAction* friends = h.Item("MenuItemFriends");
  ASSERT_NE(friends, nullptr);
  // The item's text must carry an ampersand mnemonic, so that the menu entry can be reached from
  // the keyboard.
  EXPECT_FALSE(QKeySequence::mnemonic(friends->text()).isEmpty());
  bool manageOnly = false;
  bool encryptHidden = false;
  // Queued callbacks run while the window is open, which is when its mode and its button can be
  // observed. They write to locals by reference, so those must outlive the Trigger call.
  h.prompt.windows.push_back([&](QDialog& w) {
    manageOnly = h.program->Send().ManageOnly();
    encryptHidden = Child<QWidget>(&w, "BitBtnEncryptMessage")->isHidden();
  });
  h.Trigger("MenuItemFriends");
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Window), QStringList{"FormSend"});
  // The text is unsaved, so a question would have appeared if this command went through the same
  // check as Send.
  EXPECT_TRUE(h.prompt.Texts(ScriptedPrompt::Kind::Question).isEmpty());
  EXPECT_TRUE(manageOnly);
  EXPECT_TRUE(encryptHidden);

  h.prompt.Clear();
  // Send does ask about the unsaved text, so it needs a Yes to reach its window.
  h.prompt.confirms = {true};
  // manageOnly is still true from the first half. The false expected below therefore shows both
  // that this callback ran and that the earlier mode did not stick.
  h.prompt.windows.push_back([&](QDialog&) { manageOnly = h.program->Send().ManageOnly(); });
  h.Trigger("MenuItemSend");
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Window), QStringList{"FormSend"});
  EXPECT_FALSE(manageOnly);
}

// Covers an upper-case extension and one that is neither txt nor xml; in both cases the menu's
// Open command loads the file as text.
TEST(EditorCommands, TextFilesOpenWhateverTheirExtension) {
  EditorHarness h;
  for (const char* name : {"notes.TXT", "notes.log"}) {
    const QString path = h.Dir() + QString::fromLatin1(name);
    WriteFile(path, "first\r\nlast");
    h.prompt.openFiles = {path};
    h.Trigger("MenuItemOpen");
    // The file has no line end after "last", yet the document text has one: loading ends the last
    // line, and line ends are given back as CR LF.
    EXPECT_EQ(h.Main().DocumentText(), "first\r\nlast\r\n") << name;
    // The second pass depends on this as well: an unsaved document would make the next open ask,
    // and no answer is queued.
    EXPECT_TRUE(h.Main().CurrentFileSaved());
  }
  EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join(';').toStdString();
}

// ---- The time stamp ----

TEST(EditorTimeStamp, GoesIntoTheCaretLineAndLeavesTheCaretAfterIt) {
  EditorHarness h;
  TMemo* memo = h.Main().MemoMain();
  memo->setPlainText(QStringLiteral("first\nhelloworld"));
  QTextCursor cursor = memo->textCursor();
  cursor.setPosition(6 + 5);  // second line, between hello and world
  memo->setTextCursor(cursor);
  h.Main().MarkSaved();
  const int historyBefore = h.Main().History().Current();
  h.Trigger("MenuItemTimeDate");
  EXPECT_EQ(h.Main().History().Current(), historyBefore + 1);
  // The inserted stamp is recorded like a typed character: the new entry holds the text with the
  // stamp already in it.
  EXPECT_EQ(h.Main().History().At(historyBefore + 1).Text(), memo->document()->toRawText());
  // Only the length of this second stamp is used, because the clock has moved on since the command
  // ran. The content is checked by the pattern further down.
  const QString stamp = MakeTimeStamp(QDateTime::currentDateTime(), SystemTimeSeparator(), SystemDateSeparator());
  const QString line = memo->document()->findBlockByNumber(1).text();
  ASSERT_EQ(line.size(), 10 + stamp.size());
  EXPECT_TRUE(line.startsWith(QStringLiteral("hello")));
  EXPECT_TRUE(line.endsWith(QStringLiteral("world")));
  // The separators come from the system, so an unescaped dot accepts whatever character stands
  // there; only the dot before the milliseconds is literal. The space at the end belongs to the
  // stamp, which makes 12 + 1 + 10 + 1 = 24 characters.
  const QRegularExpression pattern(QStringLiteral("^\\d\\d.\\d\\d.\\d\\d\\.\\d{3} \\d\\d.\\d\\d.\\d{4} $"));
  EXPECT_TRUE(pattern.match(line.mid(5, stamp.size())).hasMatch()) << line.toStdString();
  // The caret stood at 11, so with a stamp of 24 characters it ends at 35, right in front of
  // "world".
  EXPECT_EQ(memo->textCursor().position(), 6 + 5 + stamp.size());
  EXPECT_FALSE(h.Main().CurrentFileSaved());
}

// ---- Find, replace and the clipboard items in the window ----

TEST(EditorFind, SelectsTheRightSpanAfterEmojiAndLineBreaks) {
  EditorHarness h;
  // The emoji takes four bytes in UTF-8 but two positions in the editor, and CR LF takes two bytes
  // but one position. An offset counted in bytes would select the wrong span.
  h.Main().SetDocumentText("\xF0\x9F\x98\x80 one\r\n\xF0\x9F\x98\x80 one");
  h.Trigger("MenuItemFind");
  // While the search dialog is open these items are disabled; rejecting it has to enable them
  // again, as checked at the end.
  EXPECT_FALSE(h.Item("MenuItemCopy")->isEnabled());
  EXPECT_FALSE(h.Item("MenuItemSelectAll")->isEnabled());
  TFindDialog* dialog = h.Main().FindDialog();
  dialog->SetFindText(QStringLiteral("one"));
  Click(dialog, "ButtonFind");
  Click(dialog, "ButtonFind");
  const QTextCursor cursor = h.Main().MemoMain()->textCursor();
  EXPECT_EQ(cursor.selectedText(), QStringLiteral("one"));
  // Emoji 2, " one" 4, line break 1, then emoji and space 3 give 10. Counted in bytes the same
  // word would start at 15.
  EXPECT_EQ(cursor.selectionStart(), 2 + 4 + 1 + 3);
  Click(dialog, "ButtonFind");  // past the last match: round to the first, no box
  EXPECT_EQ(h.Main().MemoMain()->textCursor().selectionStart(), 3);
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
  dialog->reject();
  EXPECT_TRUE(h.Item("MenuItemCopy")->isEnabled());
  EXPECT_TRUE(h.Item("MenuItemSelectAll")->isEnabled());
}

// Replace acts on the match that is selected and moves on to the next one; Replace all
// says how many it replaced. Both are recorded for undo.
TEST(EditorFind, ReplaceActsOnTheSelectedMatchAndReplaceAllCounts) {
  EditorHarness h;
  h.Main().SetDocumentText("banana");
  h.Main().MarkSaved();
  h.Trigger("MenuItemReplace");
  TReplaceDialog* dialog = h.Main().ReplaceDialog();
  dialog->SetFindText(QStringLiteral("a"));
  dialog->SetReplaceText(QStringLiteral("o"));
  // From the end there is no match ahead, so Find must wrap to the "a" at 1.
  h.Main().MemoMain()->moveCursor(QTextCursor::End);
  Click(dialog, "ButtonFind");  // selects the first "a"
  ASSERT_EQ(h.Main().MemoMain()->textCursor().selectionStart(), 1);
  // Turns the selected "a" at 1 into "o" and selects the next one, at 3. The second click does the
  // same there and leaves only the "a" at 5.
  Click(dialog, "ButtonReplace");
  EXPECT_EQ(h.Main().DocumentText(), "bonana");
  EXPECT_EQ(h.Main().MemoMain()->textCursor().selectionStart(), 3);
  Click(dialog, "ButtonReplace");
  EXPECT_EQ(h.Main().DocumentText(), "bonona");
  h.Main().MemoMain()->moveCursor(QTextCursor::Start);  // nothing selected: only finds
  Click(dialog, "ButtonReplace");
  EXPECT_EQ(h.Main().DocumentText(), "bonona");
  EXPECT_EQ(h.Main().MemoMain()->textCursor().selectedText(), QStringLiteral("a"));
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  // Two replacements, two entries. The click that only selected the next match changed no text and
  // must not be recorded.
  EXPECT_EQ(h.Main().History().Current(), 2);
  EXPECT_TRUE(h.prompt.Messages().isEmpty());

  dialog->SetFindText(QStringLiteral("o"));
  dialog->SetReplaceText(QStringLiteral("u"));
  Click(dialog, "ButtonReplaceAll");
  EXPECT_EQ(h.Main().DocumentText(), "bununa");
  dialog->SetFindText(QStringLiteral("x"));
  Click(dialog, "ButtonReplaceAll");
  // The count is reported even when it is zero, and "o" occurs twice in "bonona", at 1 and 3.
  EXPECT_EQ(h.prompt.Messages(), (QStringList{"2 occurrences replaced", "0 occurrences replaced"}));
  // Replace all adds one entry however many matches it changes, and none when it finds nothing.
  // One undo therefore brings back both letters.
  EXPECT_EQ(h.Main().History().Current(), 3);
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(h.Main().DocumentText(), "bonona");
  dialog->reject();
}

TEST(EditorFind, F3RepeatsTheLastDialogSearch) {
  EditorHarness h;
  h.Main().SetDocumentText("ab ab");
  h.Trigger("MenuItemFindNext");  // nothing searched yet: no selection, no message
  EXPECT_FALSE(h.Main().MemoMain()->textCursor().hasSelection());
  h.Trigger("MenuItemFind");
  h.Main().FindDialog()->SetFindText(QStringLiteral("ab"));
  // "ab ab" has matches at 0 and 3. The dialog selects the first, after which the two menu items
  // go forward to 3 and back to 0 without using the dialog.
  Click(h.Main().FindDialog(), "ButtonFind");
  h.Trigger("MenuItemFindNext");
  EXPECT_EQ(h.Main().MemoMain()->textCursor().selectionStart(), 3);
  h.Trigger("MenuItemFindPrevious");
  EXPECT_EQ(h.Main().MemoMain()->textCursor().selectionStart(), 0);
  EXPECT_TRUE(h.prompt.notices.empty());
}

// ---- Attachments ----

TEST(EditorAttachments, AddRemoveClearAndOpen) {
  EditorHarness h;
  const QString a = h.Dir() + QStringLiteral("a.txt"), b = h.Dir() + QStringLiteral("b.txt"),
                c = h.Dir() + QStringLiteral("a-much-longer-file-name-for-the-column.txt"),
                d = h.Dir() + QStringLiteral("d.txt");
  // Two answers for two dialogs: the first click adds three paths, the second appends d, so the
  // rows are a, b, c, d.
  h.prompt.openFileLists = {{a, b, c}, {d}};
  Click(&h.Main(), "BitBtnAddFiles");
  EXPECT_EQ(Rows(h), (QStringList{a, b, c}));
  EXPECT_EQ(h.prompt.fileDialogTitles, QStringList{"Attach files"});
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  Click(&h.Main(), "BitBtnAddFiles");

  QTreeWidget* list = h.Main().ListViewAttachments();
  // Rows 0 and 2 are not adjacent. If removing the first one shifted the index of the second, d
  // would disappear instead of c.
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  // Adding had already made the document unsaved. Resetting the flag shows that removing rows sets
  // it by itself.
  h.Main().MarkSaved();
  Click(&h.Main(), "BitBtnRemove");
  EXPECT_EQ(Rows(h), (QStringList{b, d}));
  EXPECT_FALSE(h.Main().CurrentFileSaved());

  // After the removal row 1 is d. The handler is called directly and opens the selected row as a
  // local file URL.
  list->topLevelItem(1)->setSelected(true);
  h.Main().Panel()->ListViewAttachmentsDblClick();
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Url), QStringList{QUrl::fromLocalFile(d).toString()});
  EXPECT_TRUE(h.prompt.Texts(ScriptedPrompt::Kind::Warning).isEmpty());
  // No program takes it: said in a box, not only on standard error.
  h.prompt.desktopOpens = false;
  h.Main().Panel()->ListViewAttachmentsDblClick();
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Warning),
            QStringList{"No program could open " + QFileInfo(d).fileName() +
                        ". Save it with Save as... and open it from there."});
  // Forgets the URLs opened so far, so the last check sees only what the double click on the empty
  // list does.
  h.prompt.notices.clear();
  h.prompt.desktopOpens = true;

  Click(&h.Main(), "BitBtnClearAll");
  EXPECT_TRUE(Rows(h).isEmpty());
  h.Main().Panel()->ListViewAttachmentsDblClick();  // an empty list does nothing
  EXPECT_TRUE(h.prompt.Texts(ScriptedPrompt::Kind::Url).isEmpty());
}

TEST(EditorAttachments, CancelledDialogAddsNothing) {
  EditorHarness h;
  // One answer without files is the scripted form of a cancelled dialog. The flag is reset first,
  // so that a needless change to it would be noticed.
  h.prompt.openFileLists = {{}};
  h.Main().MarkSaved();
  Click(&h.Main(), "BitBtnAddFiles");
  EXPECT_TRUE(Rows(h).isEmpty());
  EXPECT_TRUE(h.Main().CurrentFileSaved());
}

// ---- Drops ----

TEST(EditorDrops, OnTheListOnlyFilesAreAddedAndNothingIsAsked) {
  EditorHarness h;
  h.Type(QStringLiteral("unsaved"));
  const QString file = h.Dir() + QStringLiteral("f.bin");
  WriteFile(file, "x");
  // Three kinds of path in one drop: an existing folder, a real file and a name that does not
  // exist. Only the file may become a row, and the others are passed over without a message.
  h.Main().FormDropFiles(h.Main().ListViewAttachments(), {h.Dir() + QStringLiteral("temp"), file,
                                                          h.Dir() + QStringLiteral("missing")});
  EXPECT_EQ(Rows(h), QStringList{file});
  EXPECT_EQ(Shown(h), QStringLiteral("unsaved"));
  EXPECT_TRUE(h.prompt.notices.empty());
}

// One drop onto the editor and the state expected after it. The test starts with the text "old",
// so a case whose text is still "old" counts as refused and any other as accepted.
struct DropCase {
  const char* name;
  QStringList files;      // created in the program folder
  QByteArray content;
  QStringList notices;
  std::string text;       // editor text afterwards
  bool saved;
};

class EditorDropOnText : public ::testing::TestWithParam<DropCase> {};

TEST_P(EditorDropOnText, FollowsTheRules) {
  const DropCase& c = GetParam();
  EditorHarness h;
  h.Main().SetDocumentText("old");
  h.Main().MarkSaved();
  h.Main().AddAttachmentRows({QStringLiteral("/row")});
  // Adding the row makes the document unsaved again. Without a second reset the accepted drop
  // would ask a question that has no queued answer.
  h.Main().MarkSaved();
  QStringList paths;
  for (const QString& f : c.files) {
    paths << h.Dir() + f;
    WriteFile(paths.back(), c.content);
  }
  h.Main().FormDropFiles(h.Main().MemoMain(), paths);
  EXPECT_EQ(h.prompt.Messages(), c.notices);
  EXPECT_EQ(h.Main().DocumentText(), c.text);
  EXPECT_EQ(h.Main().CurrentFileSaved(), c.saved);
  if (c.text != "old") {
    // An accepted drop loads a new document: the rows of the old one go, and the dropped file
    // becomes the current file name.
    EXPECT_TRUE(Rows(h).isEmpty());
    EXPECT_FALSE(h.Main().OpenDialogFileName.isEmpty());
  } else {
    EXPECT_EQ(Rows(h), QStringList{QStringLiteral("/row")});  // a refused drop clears nothing
    EXPECT_TRUE(h.Main().OpenDialogFileName.isEmpty());
  }
}

// Both files of the first case have an allowed extension, so only their number can cause the
// refusal. The names become part of the test names, where GoogleTest accepts only letters, digits
// and underscores and needs them to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, EditorDropOnText,
    ::testing::Values(DropCase{"TwoFiles", {"a.xml", "b.xml"}, "x", {"Please drop one single xml / txt file"}, "old", true},
                      DropCase{"TextFile", {"n.txt"}, "dropped", {}, "dropped\r\n", true},
                      DropCase{"OtherExtension", {"notes.log"}, "x", {"Only xml and txt files allowed."}, "old", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorDrops, OnOtherControlsNothingHappens) {
  EditorHarness h;
  h.Main().SetDocumentText("kept");
  // A single txt path would pass the number and extension rules on the editor, so here the control
  // under the drop alone decides that nothing happens.
  h.Main().FormDropFiles(h.Main().findChild<QWidget*>(QStringLiteral("GroupBoxAttachmentsActions")),
                         {h.Dir() + QStringLiteral("a.txt")});
  EXPECT_EQ(h.Main().DocumentText(), "kept");
  EXPECT_TRUE(h.prompt.notices.empty());
}

// A drop that will be refused asks nothing; a good one asks before it replaces unsaved work.
TEST(EditorDrops, RefusedDropsAskNothingAndGoodOnesAskFirst) {
  EditorHarness h;
  h.Type(QStringLiteral("typed"));
  const QString txt = h.Dir() + QStringLiteral("n.txt");
  WriteFile(txt, "dropped");
  // Neither of these drops has files on disk: number and extension are judged from the paths,
  // before anything is read and before the unsaved text is asked about.
  h.Main().FormDropFiles(h.Main().MemoMain(), {h.Dir() + QStringLiteral("a.xml"), h.Dir() + QStringLiteral("b.xml")});
  h.Main().FormDropFiles(h.Main().MemoMain(), {h.Dir() + QStringLiteral("notes.log")});
  EXPECT_TRUE(h.prompt.Texts(ScriptedPrompt::Kind::Question).isEmpty());
  // Queued only now, so the first two drops had no answer to use. The good drop takes this No and
  // leaves the typed text in place.
  h.prompt.confirms = {false};
  h.Main().FormDropFiles(h.Main().MemoMain(), {txt});
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question),
            QStringList{"Do you want to proceed losing the current work?"});
  EXPECT_EQ(h.prompt.Messages(),
            (QStringList{"Please drop one single xml / txt file", "Only xml and txt files allowed."}));
  EXPECT_EQ(Shown(h), QStringLiteral("typed"));
  EXPECT_FALSE(h.Main().CurrentFileSaved());
}

// ---- The single instance ----

TEST(EditorSingleInstance, SecondStartHandsItsFileOverToTheFirst) {
  EditorHarness h;
  // The process number in the key keeps test runs going on at the same time from taking each other
  // for the first instance.
  const QString key = QStringLiteral("ui-test-%1").arg(QCoreApplication::applicationPid());
  const QTemporaryDir runtime;  // private to the user, as the runtime folder must be
  TSingleInstance first(key, runtime.path());
  ASSERT_EQ(first.Start({}), TStartOutcome::kRunHere);
  // The main window is the connection's context object, so the file is opened in its thread and
  // the link ends when the window is destroyed.
  QObject::connect(&first, &TSingleInstance::fileHandedOver, &h.Main(), [&](const QString& path) { h.Main().OpenStartFile(path); });
  WriteFile(h.Dir() + QStringLiteral("file.txt"), "handed over");
  // The second start waits for the answer, which comes from this copy's event loop.
  auto second = std::async(std::launch::async, [&] { return TSingleInstance(key, runtime.path()).Start(h.Dir() + QStringLiteral("file.txt")); });
  // Waits up to 500 times 20 ms, about ten seconds, and runs the event loop meanwhile. Calling
  // get() straight away would block the very thread that has to answer the second start.
  for (int i = 0; i < 500 && second.wait_for(std::chrono::seconds(0)) != std::future_status::ready; ++i) QTest::qWait(20);
  EXPECT_EQ(second.get(), TStartOutcome::kHandedOver);
  // The second start can have its answer before the file is loaded here, so the text gets up to
  // two more seconds to appear.
  for (int i = 0; i < 100 && Shown(h).isEmpty(); ++i) QTest::qWait(20);
  // Compares only the beginning, because loading adds a line end after the last line.
  EXPECT_TRUE(Shown(h).startsWith(QStringLiteral("handed over"))) << Shown(h).toStdString();
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
}

}  // namespace
}  // namespace lockleaf::ui::test
