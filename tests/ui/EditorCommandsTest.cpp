// Whole commands of the main window through the scripted prompt: typing and undo,
// closing and the unsaved-work questions, settings and the temporary folder, find and
// the time stamp in the window, attachments and drops.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTreeWidget>

#include "UiTestSupport.h"
#include "store/EditorSettings.h"
#include "ui/DocumentText.h"
#include "ui/EditorWidgets.h"
#include "ui/FindDialogs.h"
#include "ui/SingleInstance.h"

namespace lockleaf::ui::test {
namespace {

QString Shown(EditorHarness& h) { return h.Main().MemoMain()->toPlainText(); }

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QStringList Rows(EditorHarness& h) { return h.Main().Attachments(); }

// ---- Typing and the undo ring ----

TEST(EditorUndo, EachCharacterIsRecordedAndUndoneInTurn) {
  EditorHarness h;
  h.EachCharUndo();
  h.Type(QStringLiteral("abc"));
  h.Main().CurrentFileSaved = true;  // undo must not touch the flag
  QStringList seen;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(h.Item("MenuItemUndo")->isEnabled());
    h.Trigger("MenuItemUndo");
    seen << Shown(h);
  }
  EXPECT_EQ(seen, (QStringList{"ab", "a", ""}));
  EXPECT_FALSE(h.Item("MenuItemUndo")->isEnabled());
  EXPECT_TRUE(h.Item("MenuItemRedo")->isEnabled());
  EXPECT_TRUE(h.Main().CurrentFileSaved);
  for (int i = 0; i < 3; ++i) h.Trigger("MenuItemRedo");
  EXPECT_EQ(Shown(h), QStringLiteral("abc"));
  EXPECT_FALSE(h.Item("MenuItemRedo")->isEnabled());
}

TEST(EditorUndo, WithoutEachCharOnlySpaceAndEnterAreRecorded) {
  EditorHarness h;
  h.EachCharUndo(false);
  h.Type(QStringLiteral("ab cd"));
  EXPECT_EQ(h.Main().History().Current(), 1);
  EXPECT_EQ(h.Main().History().At(1).Text(), QStringLiteral("ab "));
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(Shown(h), QString());
  h.Trigger("MenuItemRedo");
  EXPECT_EQ(Shown(h), QStringLiteral("ab "));
}

TEST(EditorUndo, TheCharacterIsAppendedWhereverTheCaretIs) {
  EditorHarness h;
  h.EachCharUndo();
  h.Main().MemoMain()->setPlainText(QStringLiteral("hello"));
  h.Main().MemoMain()->moveCursor(QTextCursor::Start);
  h.Type(QStringLiteral("xy"));
  EXPECT_EQ(Shown(h), QStringLiteral("xyhello"));
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(Shown(h), QStringLiteral("hellox"));
}

TEST(EditorUndo, EnterRecordsALineBreakAndPasteRecordsNothing) {
  EditorHarness h;
  h.EachCharUndo();
  h.Type(QStringLiteral("a"));
  QTest::keyClick(h.Main().MemoMain(), Qt::Key_Return);
  EXPECT_EQ(ToDocumentBytes(h.Main().History().At(2).Text()), "a\r\n");
  const int before = h.Main().History().Current();
  h.prompt.clipboard = QStringLiteral("pasted");
  h.Trigger("MenuItemPaste");
  EXPECT_EQ(h.Main().History().Current(), before);
  h.Type(QStringLiteral("z"));
  EXPECT_EQ(h.Main().History().At(h.Main().History().Current()).Text(),
            QStringLiteral("a") + QChar::ParagraphSeparator + QStringLiteral("pastedz"));
}

TEST(EditorUndo, NewKeyPressAfterUndoDisablesRedo) {
  EditorHarness h;
  h.EachCharUndo();
  h.Type(QStringLiteral("ab"));
  h.Trigger("MenuItemUndo");
  ASSERT_TRUE(h.Item("MenuItemRedo")->isEnabled());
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
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.Main()));
  h.Main().MemoMain()->setFocus();
  h.Type(QStringLiteral("ab"));
  QTest::keyClick(h.Main().MemoMain(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Shown(h), QStringLiteral("a"));
  QTest::keyClick(h.Main().MemoMain(), Qt::Key_Y, Qt::ControlModifier);
  EXPECT_EQ(Shown(h), QStringLiteral("ab"));
  h.Main().CurrentFileSaved = true;
  h.Close();
}

// The shared snapshot form must always give exactly the text plus the typed character,
// also after edits that bypass the key handler, large edits and undo.
TEST(EditorUndo, SnapshotsMatchTheTextAfterArbitraryEdits) {
  EditorHarness h;
  h.EachCharUndo();
  TMemo* memo = h.Main().MemoMain();
  QString big;
  for (int i = 0; i < 3000; ++i) big += QStringLiteral("line %1 with some text\n").arg(i);
  memo->setPlainText(big);
  QRandomGenerator rng(7);
  const QString alphabet = QStringLiteral("abc XYZ\u00E9");
  for (int step = 0; step < 300; ++step) {
    QTextCursor cursor = memo->textCursor();
    const int length = memo->document()->characterCount() - 1;
    const int pos = static_cast<int>(rng.bounded(length + 1));
    switch (rng.bounded(6)) {
      case 0: {  // a deletion somewhere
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
        if (h.Item("MenuItemUndo")->isEnabled()) h.Trigger("MenuItemUndo");
        break;
      default: {  // a key press
        cursor.setPosition(pos);
        memo->setTextCursor(cursor);
        const QString ch = alphabet.mid(static_cast<int>(rng.bounded(alphabet.size())), 1);
        const QString expected = memo->document()->toRawText() + ch;
        EditorHarness::TypeInto(memo, ch);
        const auto& history = h.Main().History();
        ASSERT_EQ(history.At(history.Current()).Text(), expected) << "step " << step;
      }
    }
  }
}

// ---- Closing, unsaved work, settings and the temporary folder ----

TEST(EditorClose, EmptyEditorClosesWithoutQuestionEvenWithAttachments) {
  EditorHarness h;
  h.Main().AddAttachmentRows({h.Dir() + QStringLiteral("x")});
  EXPECT_TRUE(h.Close());
  EXPECT_TRUE(h.prompt.notices.empty());
}

TEST(EditorClose, OneKeystrokeAsksAndOnlyYesCloses) {
  EditorHarness h;
  h.Type(QStringLiteral("k"));
  h.prompt.confirms = {false};
  EXPECT_FALSE(h.Close());
  EXPECT_EQ(Shown(h), QStringLiteral("k"));
  h.prompt.confirms = {true};
  EXPECT_TRUE(h.Close());
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question),
            QStringList({"Do you want to close losing your current work? ",
                         "Do you want to close losing your current work? "}));
  EXPECT_EQ(h.prompt.questionCaptions,
            QStringList({"Current file is NOT saved", "Current file is NOT saved"}));
}

TEST(EditorClose, TempFolderIsRemovedAndSettingsWrittenThenRead) {
  EditorHarness h(QString{});
  const QString temp = h.Dir() + QStringLiteral("temp");
  ASSERT_TRUE(QFileInfo(temp).isDir());
  QDir(temp).mkpath(QStringLiteral("sub/deeper"));
  WriteFile(temp + QStringLiteral("/attachment.zip"), "zip");
  WriteFile(temp + QStringLiteral("/sub/deeper/file.txt"), "x");
  // A first start without settings.ini: the three items read as unchecked.
  EXPECT_FALSE(h.Item("MenuItemWordWrap")->isChecked());
  EXPECT_FALSE(h.Item("MenuItemShowAttachments")->isChecked());
  EXPECT_FALSE(h.Item("MenuItemUndoRedoEnableOnEachCharacter")->isChecked());
  EXPECT_FALSE(h.Main().findChild<QGroupBox*>(QStringLiteral("GroupBoxAttachments"))->isVisibleTo(&h.Main()));
  h.Trigger("MenuItemWordWrap");
  h.Trigger("MenuItemShowAttachments");
  ASSERT_TRUE(h.Close());
  EXPECT_FALSE(QFileInfo::exists(temp));

  const store::EditorSettings written = store::LoadEditorSettings(h.Dir().toStdString());
  EXPECT_TRUE(written.wordWrap);
  EXPECT_TRUE(written.showAttachments);
  EXPECT_FALSE(written.enableUndoRedoForEachChar);
  const QByteArray ini = ReadFile(h.Dir() + QStringLiteral("settings.ini"));
  for (const char* key : {"WordWrap=-1", "ShowAttachments=-1", "EnableUndoRedoForEachChar=0", "FontName=",
                          "FontSize=", "FontColor=", "FontStyle=", "IsRSAKeysGenerated=0"}) {
    EXPECT_TRUE(ini.contains(key)) << key;
  }

  h.Restart();
  EXPECT_TRUE(h.Item("MenuItemWordWrap")->isChecked());
  EXPECT_EQ(h.Main().MemoMain()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_TRUE(h.Item("MenuItemShowAttachments")->isChecked());
  EXPECT_FALSE(h.Item("MenuItemUndoRedoEnableOnEachCharacter")->isChecked());
  EXPECT_TRUE(QFileInfo(temp).isDir());
}

TEST(EditorClose, ChosenFontIsKeptForTheNextStart) {
  EditorHarness h;
  QFont font = h.Main().MemoMain()->font();
  font.setPointSize(17);
  font.setBold(true);
  font.setUnderline(true);
  h.prompt.fonts = {FontChoice{font, QColor(1, 2, 3)}};
  h.Trigger("MenuItemFont");
  EXPECT_EQ(h.Main().MemoMain()->font().pointSize(), 17);
  ASSERT_TRUE(h.Close());
  const QByteArray ini = ReadFile(h.Dir() + QStringLiteral("settings.ini"));
  EXPECT_TRUE(ini.contains("FontStyle=BoldStrike")) << ini.constData();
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
  EXPECT_FALSE(h.Main().CurrentFileSaved);
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question),
            QStringList{"Do you want to proceed losing the current work?"});
  EXPECT_TRUE(h.prompt.fileDialogTitles.empty());
}

TEST(EditorCommands, OpenAnsweredYesThenCancelledCountsAsSaved) {
  EditorHarness h;
  h.Type(QStringLiteral("work"));
  h.prompt.confirms = {true};
  h.prompt.openFiles = {QString()};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(Shown(h), QStringLiteral("work"));
  EXPECT_TRUE(h.Main().CurrentFileSaved);
  h.prompt.Clear();
  EXPECT_TRUE(h.Close());
  EXPECT_TRUE(h.prompt.notices.empty());
}

TEST(EditorCommands, NewClearsTextAndAttachmentsButKeepsHistory) {
  EditorHarness h;
  h.EachCharUndo();
  h.Type(QStringLiteral("ab"));
  h.Main().AddAttachmentRows({QStringLiteral("/x")});
  h.prompt.confirms = {true};
  h.Trigger("MenuItemNew");
  EXPECT_EQ(Shown(h), QString());
  EXPECT_TRUE(Rows(h).isEmpty());
  EXPECT_TRUE(h.Item("MenuItemUndo")->isEnabled());
}

TEST(EditorCommands, SendAsksUnlessSaved) {
  EditorHarness h;
  h.prompt.confirms = {false};
  h.Main().MenuItemSendClick();  // an empty editor is no reason to skip the question
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question),
            QStringList{"Do you want to proceed?\r\n[Only the receiver can decode the message]"});
  h.prompt.Clear();
  h.Main().CurrentFileSaved = true;
  h.Main().MenuItemSendClick();
  EXPECT_TRUE(h.prompt.Texts(ScriptedPrompt::Kind::Question).isEmpty());
}

TEST(EditorCommands, TextFilesOpenWhateverTheirExtension) {
  EditorHarness h;
  for (const char* name : {"notes.TXT", "notes.log"}) {
    const QString path = h.Dir() + QString::fromLatin1(name);
    WriteFile(path, "first\r\nlast");
    h.prompt.openFiles = {path};
    h.Trigger("MenuItemOpen");
    EXPECT_EQ(h.Main().DocumentText(), "first\r\nlast\r\n") << name;
    EXPECT_TRUE(h.Main().CurrentFileSaved);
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
  h.Main().CurrentFileSaved = true;
  const int historyBefore = h.Main().History().Current();
  h.Trigger("MenuItemTimeDate");
  const QString stamp = MakeTimeStamp(QDateTime::currentDateTime(), SystemTimeSeparator(), SystemDateSeparator());
  const QString line = memo->document()->findBlockByNumber(1).text();
  ASSERT_EQ(line.size(), 10 + stamp.size());
  EXPECT_TRUE(line.startsWith(QStringLiteral("hello")));
  EXPECT_TRUE(line.endsWith(QStringLiteral("world")));
  const QRegularExpression pattern(QStringLiteral("^\\d\\d.\\d\\d.\\d\\d\\.\\d{3} \\d\\d.\\d\\d.\\d{4} $"));
  EXPECT_TRUE(pattern.match(line.mid(5, stamp.size())).hasMatch()) << line.toStdString();
  EXPECT_EQ(memo->textCursor().position(), 6 + 5 + stamp.size());
  EXPECT_FALSE(h.Main().CurrentFileSaved);
  EXPECT_EQ(h.Main().History().Current(), historyBefore);
}

// ---- Find, replace and the clipboard items in the window ----

TEST(EditorFind, SelectsTheRightSpanAfterEmojiAndLineBreaks) {
  EditorHarness h;
  h.Main().SetDocumentText("\xF0\x9F\x98\x80 one\r\n\xF0\x9F\x98\x80 one");
  h.Trigger("MenuItemFind");
  EXPECT_FALSE(h.Item("MenuItemCopy")->isEnabled());
  EXPECT_FALSE(h.Item("MenuItemSelectAll")->isEnabled());
  TFindDialog* dialog = h.Main().FindDialog();
  dialog->SetFindText(QStringLiteral("one"));
  Click(dialog, "ButtonFind");
  Click(dialog, "ButtonFind");
  const QTextCursor cursor = h.Main().MemoMain()->textCursor();
  EXPECT_EQ(cursor.selectedText(), QStringLiteral("one"));
  EXPECT_EQ(cursor.selectionStart(), 2 + 4 + 1 + 3);
  Click(dialog, "ButtonFind");
  EXPECT_EQ(h.prompt.Messages(), QStringList{"There are no further occurences of \"one\" in Memo."});
  dialog->reject();
  EXPECT_TRUE(h.Item("MenuItemCopy")->isEnabled());
  EXPECT_TRUE(h.Item("MenuItemSelectAll")->isEnabled());
}

TEST(EditorFind, ReplaceAllChangesTheTextButNotTheHistory) {
  EditorHarness h;
  h.Main().SetDocumentText("banana");
  h.Main().CurrentFileSaved = true;
  h.Trigger("MenuItemReplace");
  TReplaceDialog* dialog = h.Main().ReplaceDialog();
  dialog->SetFindText(QStringLiteral("a"));
  dialog->SetReplaceText(QStringLiteral("b"));
  Click(dialog, "ButtonReplace");
  EXPECT_EQ(h.Main().DocumentText(), "bbnana");
  Click(dialog, "ButtonReplaceAll");
  EXPECT_EQ(h.Main().DocumentText(), "bbnbnb");
  EXPECT_FALSE(h.Main().CurrentFileSaved);
  EXPECT_EQ(h.Main().History().Current(), 0);
  dialog->reject();
}

TEST(EditorFind, F3RepeatsTheLastDialogSearch) {
  EditorHarness h;
  h.Main().SetDocumentText("ab ab");
  h.Trigger("MenuItemFindNext");  // nothing searched yet: no selection, no message
  EXPECT_FALSE(h.Main().MemoMain()->textCursor().hasSelection());
  h.Trigger("MenuItemFind");
  h.Main().FindDialog()->SetFindText(QStringLiteral("ab"));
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
  h.prompt.openFileLists = {{a, b, c}, {d}};
  Click(&h.Main(), "BitBtnAddFiles");
  EXPECT_EQ(Rows(h), (QStringList{a, b, c}));
  EXPECT_EQ(h.prompt.fileDialogTitles, QStringList{"Attach files"});
  EXPECT_FALSE(h.Main().CurrentFileSaved);
  Click(&h.Main(), "BitBtnAddFiles");

  QTreeWidget* list = h.Main().ListViewAttachments();
  list->topLevelItem(0)->setSelected(true);
  list->topLevelItem(2)->setSelected(true);
  h.Main().CurrentFileSaved = true;
  Click(&h.Main(), "BitBtnRemove");
  EXPECT_EQ(Rows(h), (QStringList{b, d}));
  EXPECT_FALSE(h.Main().CurrentFileSaved);

  list->topLevelItem(1)->setSelected(true);
  h.Main().ListViewAttachmentsDblClick();
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Url), QStringList{QUrl::fromLocalFile(d).toString()});

  Click(&h.Main(), "BitBtnClearAll");
  EXPECT_TRUE(Rows(h).isEmpty());
  h.Main().ListViewAttachmentsDblClick();  // an empty list does nothing
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Url).size(), 1);
}

TEST(EditorAttachments, CancelledDialogAddsNothing) {
  EditorHarness h;
  h.prompt.openFileLists = {{}};
  h.Main().CurrentFileSaved = true;
  Click(&h.Main(), "BitBtnAddFiles");
  EXPECT_TRUE(Rows(h).isEmpty());
  EXPECT_TRUE(h.Main().CurrentFileSaved);
}

// ---- Drops ----

TEST(EditorDrops, OnTheListOnlyFilesAreAddedAndNothingIsAsked) {
  EditorHarness h;
  h.Type(QStringLiteral("unsaved"));
  const QString file = h.Dir() + QStringLiteral("f.bin");
  WriteFile(file, "x");
  h.Main().FormDropFiles(h.Main().ListViewAttachments(), {h.Dir() + QStringLiteral("temp"), file,
                                                          h.Dir() + QStringLiteral("missing")});
  EXPECT_EQ(Rows(h), QStringList{file});
  EXPECT_EQ(Shown(h), QStringLiteral("unsaved"));
  EXPECT_TRUE(h.prompt.notices.empty());
}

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
  h.Main().CurrentFileSaved = true;
  h.Main().AddAttachmentRows({QStringLiteral("/row")});
  h.Main().CurrentFileSaved = true;
  QStringList paths;
  for (const QString& f : c.files) {
    paths << h.Dir() + f;
    WriteFile(paths.back(), c.content);
  }
  h.Main().FormDropFiles(h.Main().MemoMain(), paths);
  EXPECT_EQ(h.prompt.Messages(), c.notices);
  EXPECT_EQ(h.Main().DocumentText(), c.text);
  EXPECT_EQ(h.Main().CurrentFileSaved, c.saved);
  if (c.text != "old") {
    EXPECT_TRUE(Rows(h).isEmpty());
    EXPECT_EQ(h.Main().OpenDialogFileName.isEmpty(), !c.saved);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorDropOnText,
    ::testing::Values(DropCase{"TwoFiles", {"a.xml", "b.xml"}, "x", {"Please drop one single xml / txt file"}, "old", true},
                      DropCase{"TextFile", {"n.txt"}, "dropped", {}, "dropped\r\n", true},
                      DropCase{"OtherExtension", {"notes.log"}, "x", {"Only xml and txt files allowed."}, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EditorDrops, OnOtherControlsNothingHappens) {
  EditorHarness h;
  h.Main().SetDocumentText("kept");
  h.Main().FormDropFiles(h.Main().findChild<QWidget*>(QStringLiteral("GroupBoxAttachmentsActions")),
                         {h.Dir() + QStringLiteral("a.txt")});
  EXPECT_EQ(h.Main().DocumentText(), "kept");
  EXPECT_TRUE(h.prompt.notices.empty());
}

TEST(EditorDrops, UnsavedWorkIsAskedFirst) {
  EditorHarness h;
  h.Type(QStringLiteral("typed"));
  h.prompt.confirms = {false};
  h.Main().FormDropFiles(h.Main().MemoMain(), {h.Dir() + QStringLiteral("a.xml"), h.Dir() + QStringLiteral("b.xml")});
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question),
            QStringList{"Do you want to proceed losing the current work?"});
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
  EXPECT_EQ(Shown(h), QStringLiteral("typed"));
}

// ---- The single instance ----

TEST(EditorSingleInstance, SecondStartHandsOverAndTheFirstShowsTheNotice) {
  EditorHarness h;
  const QString key = QStringLiteral("ui-test-%1").arg(QCoreApplication::applicationPid());
  TSingleInstance first(key);
  ASSERT_TRUE(first.Start({}));
  QStringList received;
  first.onOtherInstance = [&](const QStringList& args) {
    received = args;
    h.Main().UniqueInstanceOtherInstance(args);
  };
  TSingleInstance second(key);
  EXPECT_FALSE(second.Start({QStringLiteral("lockleaf"), h.Dir() + QStringLiteral("file.xml")}));
  for (int i = 0; i < 100 && received.isEmpty(); ++i) QTest::qWait(20);
  EXPECT_EQ(received, (QStringList{"lockleaf", h.Dir() + QStringLiteral("file.xml")}));
  EXPECT_EQ(h.prompt.Messages(), QStringList{"Lockleaf is already running"});
  EXPECT_EQ(h.Main().DocumentText(), "");  // the file named by the second start is not opened
}

}  // namespace
}  // namespace lockleaf::ui::test
