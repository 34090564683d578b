// The lock hides the document: from each lock until the program password is given again
// the main window shows only the unlock screen. The text, the attachment rows and the
// file name are in no widget of the window, no accessibility node and no caption; the
// commands that read or change the document are off; a handed-over file waits; and the
// unlock gives back the document exactly as it was, unsaved edits and undo included.
#include <QAccessible>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>

#include "AccessibleTree.h"
#include "support/MemoryScan.h"
#include "UiTestSupport.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/document/FindDialogs.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"
#include "ui/security/AutoLock.h"
#include "ui/security/UnlockScreen.h"
#include "ui/shell/HandOverToWindow.h"
#include "ui/shell/SingleInstance.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;

const QString kSecretLine = QStringLiteral("the vault code is 4471");
const QString kFileName = QStringLiteral("private-diary.txt");
const QString kRowName = QStringLiteral("passport-scan.pdf");
const QString kLockedCaption = QStringLiteral("Locked \u2013 Lockleaf");
const QString kLoseWork = QStringLiteral("Do you want to proceed losing the current work?");
const QString kCloseQuestion = QStringLiteral("Do you want to close losing your current work? ");


// Every text an accessibility client can read from the tree, hidden nodes included.
void CollectTexts(QAccessibleInterface* node, QStringList& out, int depth = 0) {
  if (node == nullptr || !node->isValid() || depth > 64) return;
  for (const QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value,
                                       QAccessible::Help, QAccessible::Accelerator}) {
    out << node->text(kind);
  }
  if (QAccessibleTextInterface* text = node->textInterface()) out << text->text(0, text->characterCount());
  for (int i = 0; i < node->childCount(); ++i) CollectTexts(node->child(i), out, depth + 1);
}

QStringList Revealed(QWidget* window, const QStringList& secrets) {
  QStringList texts;
  CollectTexts(QAccessible::queryAccessibleInterface(window), texts);
  QStringList found;
  for (const QString& secret : secrets) {
    for (const QString& text : texts) {
      if (text.contains(secret)) {
        found << secret + QStringLiteral(" in \"") + text.left(60) + u'"';
        break;
      }
    }
  }
  return found;
}

// The editor on an opened text file (its name in the caption), long enough to scroll,
// with an attachment row and unsaved typing that can be undone key by key.
class LockScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    h.Main().resize(700, 500);
    h.Main().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&h.Main()));
    h.Main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.Main()));
    QByteArray lines;
    for (int i = 0; i < 200; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
    file = h.Dir() + kFileName;
    WriteFile(file, "Dear diary, " + kSecretLine.toUtf8() + ".\r\n" + lines);
    h.prompt.openFiles = {file};
    h.Trigger("MenuItemOpen");
    ASSERT_EQ(h.Main().MemoMain()->toPlainText().left(12), QStringLiteral("Dear diary, "));
    attachment = h.Dir() + kRowName;
    WriteFile(attachment, "%PDF-1.4");
    h.Main().AddAttachmentRows({attachment});
    QTest::qWait(20);  // the list lays its rows out from the event loop
    h.EachCharUndo();
    h.Main().MemoMain()->setFocus();
    h.Main().MemoMain()->moveCursor(QTextCursor::End);
    h.Type(QStringLiteral("P.S."));
    h.prompt.Clear();
  }

  TUnlockScreen* Screen() { return qobject_cast<TUnlockScreen*>(h.Main().UnlockScreen()); }
  bool Covered() { return h.Main().centralWidget() == h.Main().UnlockScreen() && h.Main().IsLocked(); }
  void Unlock(const QString& password) {
    ASSERT_NE(Screen(), nullptr);
    QTest::keyClicks(Screen()->Field(), password);
    Screen()->UnlockButton()->click();
  }

  EditorHarness h;
  QString file;
  QString attachment;
};

TEST_F(LockScreen, EveryLockCoversTheTextRowsAndFileNameAndTurnsTheCommandsOff) {
  struct Trigger {
    const char* name;
    std::function<void(Program&)> lock;
  };
  const Trigger triggers[] = {
      {"the desktop's screen lock", [](Program& p) { p.Lock().LockNow(); }},
      {"a lock command", [](Program& p) { p.Epoch().Lock(); }},
  };
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(h.Main().windowTitle().contains(kFileName));
    h.prompt.clipboard = QStringLiteral("pasted");
    t.lock(*h.program);
    ASSERT_TRUE(Covered());

    EXPECT_EQ(h.Main().windowTitle(), kLockedCaption);
    EXPECT_FALSE(h.Main().MemoMain()->isVisible());
    EXPECT_FALSE(h.Main().Panel()->isVisible());
    EXPECT_FALSE(h.Main().isAncestorOf(h.Main().MemoMain())) << "the editor is out of the window";
    EXPECT_FALSE(h.Main().isAncestorOf(h.Main().Panel()));
    EXPECT_FALSE(h.Main().statusBar()->isVisible()) << "it counts the words and shows the caret's line";
    EXPECT_TRUE(Screen()->Field()->hasFocus());

    // Only Exit and About stay; the recent files submenu is one of the commands.
    QStringList stillOn;
    for (QAction* top : h.Main().menuBar()->actions()) {
      EXPECT_TRUE(top->isEnabled()) << "menu " << top->objectName().toStdString();
      for (QAction* a : top->menu()->actions()) {
        if (!a->isSeparator() && a->isEnabled()) stillOn << (a->objectName().isEmpty() ? a->text() : a->objectName());
      }
    }
    EXPECT_EQ(stillOn, (QStringList{"MenuItemExit", "MenuItemAbout"}));

    // The shortcuts and the menu run nothing against the document.
    for (const char* command : {"MenuItemSelectAll", "MenuItemCopy", "MenuItemPaste", "MenuItemCut",
                                "MenuItemTimeDate", "MenuItemSave", "MenuItemNew", "MenuItemPrint"}) {
      h.Trigger(command);
    }
    QTest::keySequence(&h.Main(), QKeySequence::SelectAll);
    QTest::keySequence(&h.Main(), QKeySequence::Copy);
    h.Main().FormDropFiles(h.Main().MemoMain(), {file});
    EXPECT_EQ(h.prompt.clipboard, QStringLiteral("pasted"));
    EXPECT_TRUE(h.prompt.notices.empty());
    EXPECT_TRUE(h.prompt.fileDialogTitles.isEmpty());
    EXPECT_TRUE(h.Main().MemoMain()->toPlainText().endsWith(QStringLiteral("P.S.")));
    EXPECT_EQ(h.Main().Attachments(), QStringList{attachment});

    Unlock(QString::fromUtf8(config::DefaultProgramPassword.data(),
                             static_cast<qsizetype>(config::DefaultProgramPassword.size())));
    ASSERT_FALSE(Covered());
  }
}

TEST_F(LockScreen, WrongPasswordSaysSoOnTheScreenAndStaysLocked) {
  h.program->Lock().LockNow();
  for (const char* wrong : {"Mango", "mango ", ""}) {
    SCOPED_TRACE(wrong);
    Unlock(QString::fromLatin1(wrong));
    EXPECT_TRUE(Covered());
    EXPECT_FALSE(h.program->Keys().IsUnlocked());
    EXPECT_TRUE(Screen()->Status()->isVisibleTo(Screen()));
    EXPECT_EQ(Screen()->Status()->text(), QString::fromLatin1(kUnlockWrongPassword));
    EXPECT_TRUE(Screen()->Field()->IsEmpty()) << "each try empties the field";
    EXPECT_TRUE(h.prompt.notices.empty()) << "a line on the screen, not a box";
    EXPECT_EQ(h.Main().windowTitle(), kLockedCaption);
  }
  // The line belongs to the last try: a new lock starts without it.
  h.program->Epoch().Lock();
  EXPECT_FALSE(Screen()->Status()->isVisibleTo(Screen()));
}

// Without a readable key store no password can be checked: the screen says why on its
// line and the document stays covered until the store is back.
TEST_F(LockScreen, AnUnreadableStoreKeepsTheDocumentCoveredAndSaysSo) {
  const QString store = h.Dir() + QStringLiteral("settingsrsa.bin");
  ASSERT_TRUE(QFile::rename(store, store + QStringLiteral(".away")));
  h.program->Lock().LockNow();
  Unlock(QStringLiteral("mango"));
  EXPECT_TRUE(Covered());
  EXPECT_TRUE(Screen()->Status()->text().startsWith(QStringLiteral("The key store cannot be read")))
      << Screen()->Status()->text().toStdString();
  EXPECT_TRUE(Screen()->Field()->IsEmpty());
  EXPECT_TRUE(h.prompt.notices.empty());
  ASSERT_TRUE(QFile::rename(store + QStringLiteral(".away"), store));
  Unlock(QStringLiteral("mango"));
  EXPECT_FALSE(Covered());
  EXPECT_TRUE(h.Main().MemoMain()->toPlainText().endsWith(QStringLiteral("P.S.")));
}

TEST_F(LockScreen, RightPasswordGivesBackTheDocumentExactlyAsItWas) {
  TMemo& memo = *h.Main().MemoMain();
  h.Trigger("MenuItemFind");
  memo.setFocus();
  QTextCursor selection = memo.textCursor();
  selection.setPosition(14);
  selection.setPosition(30, QTextCursor::KeepAnchor);
  memo.setTextCursor(selection);
  memo.verticalScrollBar()->setValue(memo.verticalScrollBar()->maximum() / 2);
  ASSERT_GT(memo.verticalScrollBar()->value(), 0);

  const std::string text = h.Main().DocumentText();
  const QString caption = h.Main().windowTitle();
  const int scroll = memo.verticalScrollBar()->value();
  const int current = h.Main().History().Current();
  QStringList enabled;
  for (QAction* a : h.Main().findChildren<QAction*>()) {
    if (!a->objectName().isEmpty() && a->isEnabled()) enabled << a->objectName();
  }
  ASSERT_TRUE(caption.startsWith(u'*')) << caption.toStdString();
  ASSERT_FALSE(enabled.contains(QStringLiteral("MenuItemCopy"))) << "the find window turns Copy off";
  ASSERT_TRUE(enabled.contains(QStringLiteral("MenuItemUndo")));

  h.program->Lock().LockNow();
  h.program->Epoch().Lock();  // a second lock on the covered window
  EXPECT_FALSE(h.Main().FindDialog()->isVisible());
  Unlock(QStringLiteral("wrong"));
  Unlock(QStringLiteral("mango"));

  ASSERT_FALSE(Covered());
  EXPECT_TRUE(Screen()->Field()->IsEmpty());
  EXPECT_TRUE(h.Main().centralWidget()->isAncestorOf(h.Main().Panel()));
  EXPECT_TRUE(memo.isVisible());
  EXPECT_TRUE(h.Main().Panel()->isVisible());
  EXPECT_TRUE(h.Main().statusBar()->isVisible());
  EXPECT_TRUE(h.Main().FindDialog()->isVisible());
  EXPECT_EQ(h.Main().DocumentText(), text);
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  EXPECT_EQ(h.Main().windowTitle(), caption);
  EXPECT_EQ(memo.textCursor().anchor(), 14);
  EXPECT_EQ(memo.textCursor().position(), 30);
  EXPECT_EQ(memo.verticalScrollBar()->value(), scroll);
  EXPECT_TRUE(memo.hasFocus());
  EXPECT_EQ(h.Main().Attachments(), QStringList{attachment});
  EXPECT_EQ(h.Main().ListViewAttachments()->topLevelItemCount(), 1);
  QStringList enabledAfter;
  for (QAction* a : h.Main().findChildren<QAction*>()) {
    if (!a->objectName().isEmpty() && a->isEnabled()) enabledAfter << a->objectName();
  }
  enabled.sort();
  enabledAfter.sort();
  EXPECT_EQ(enabledAfter.join(u' ').toStdString(), enabled.join(u' ').toStdString());

  // The history is the one from before the lock: each typed key undoes on its own.
  EXPECT_EQ(h.Main().History().Current(), current);
  h.Main().FindDialog()->hide();
  memo.setFocus();
  h.Trigger("MenuItemUndo");
  EXPECT_TRUE(memo.toPlainText().endsWith(QStringLiteral("P.S"))) << memo.toPlainText().right(10).toStdString();
  h.Trigger("MenuItemRedo");
  EXPECT_EQ(h.Main().DocumentText(), text);
}

TEST_F(LockScreen, NothingUnderTheWindowReachesAssistiveTechnologyWhileLocked) {
  const QStringList secrets{kSecretLine, kRowName, kFileName};
  // The same walk finds all three while the document is shown, so it can see them.
  ASSERT_EQ(Revealed(&h.Main(), secrets).size(), secrets.size()) << Lines(Revealed(&h.Main(), secrets));

  h.program->Lock().LockNow();
  EXPECT_TRUE(Revealed(&h.Main(), secrets).isEmpty()) << Lines(Revealed(&h.Main(), secrets));
  QStringList controls;
  for (const AccessibleControl& c : VisibleControls(&h.Main())) controls << c.widget->objectName();
  EXPECT_TRUE(controls.contains(QStringLiteral("EditUnlockPassword"))) << Lines(controls);
  EXPECT_TRUE(controls.contains(QStringLiteral("BitBtnUnlock"))) << Lines(controls);
  EXPECT_FALSE(controls.contains(QStringLiteral("MemoMain"))) << Lines(controls);
  EXPECT_TRUE(NamingProblems(&h.Main()).isEmpty()) << Lines(NamingProblems(&h.Main()));
  EXPECT_TRUE(ClippingProblems(&h.Main(), 16).isEmpty()) << Lines(ClippingProblems(&h.Main(), 16));
  EXPECT_TRUE(Screen()->findChild<QLabel*>(QStringLiteral("LabelUnlockDefault"))->text().endsWith(QStringLiteral("mango")));
  // Tab stays on the unlock screen.
  for (const QString& stop : TabOrder(Screen()->Field())) {
    EXPECT_TRUE(stop == QStringLiteral("EditUnlockPassword") || stop == QStringLiteral("BitBtnUnlock"))
        << stop.toStdString();
  }
}

// Closing asks the usual question, which shows nothing of the document; the answer No
// keeps the program running and locked.
TEST_F(LockScreen, ClosingWhileLockedAsksAboutTheUnsavedWorkFirst) {
  h.program->Lock().LockNow();
  h.prompt.confirms = {false};
  EXPECT_FALSE(h.Close());
  EXPECT_EQ(h.prompt.Texts(Kind::Question), QStringList{kCloseQuestion});
  EXPECT_TRUE(Covered());
  EXPECT_TRUE(h.Main().isVisible());
  h.prompt.confirms = {true};
  EXPECT_TRUE(h.Close());
}

// The password typed on the screen is taken once into secure memory: after the unlock
// and the next lock (which wipes the key session) no copy of it is left in writable
// memory, in UTF-8 or UTF-16. It is typed key by key from read-only data.
TEST(LockScreenMemory, TheTypedPasswordLeavesNoCopy) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  static const char kAlicePassword[] = "Juniper*Falls*31";
  EditorHarness h(QStringLiteral("store_alice"));
  h.program->Epoch().Lock();
  auto* screen = qobject_cast<TUnlockScreen*>(h.Main().UnlockScreen());
  ASSERT_NE(screen, nullptr);
  for (const char* c = kAlicePassword; *c != '\0'; ++c) QTest::keyClick(screen->Field(), *c);
  screen->UnlockButton()->click();
  ASSERT_FALSE(h.Main().IsLocked());
  ASSERT_TRUE(h.program->Keys().IsUnlocked());
  h.program->Epoch().Lock();
  QCoreApplication::processEvents();
  const testsupport::MemoryScanResult scan = testsupport::ScanOwnMemory(kAlicePassword);
  EXPECT_GT(scan.bytesRead, 0u);
  EXPECT_TRUE(scan.hits.empty()) << scan.hits.size() << " copies left";
}

class LockScreenHandOver : public LockScreen {
 protected:
  void SetUp() override {
    LockScreen::SetUp();
    ConnectHandOver(instance, h.Main(), h.prompt);
    handed = h.Dir() + QStringLiteral("handed.txt");
    WriteFile(handed, "from the later start");
  }
  bool Opened() { return h.Main().MemoMain()->toPlainText().startsWith(QStringLiteral("from the later start")); }
  void WaitForOpened() {
    for (int i = 0; i < 100 && !Opened(); ++i) QTest::qWait(20);
  }

  QTemporaryDir runtime;
  TSingleInstance instance{QStringLiteral("unused"), runtime.path()};
  QString handed;
};

TEST_F(LockScreenHandOver, TheWindowComesToTheFrontAndTheFileWaitsForTheUnlock) {
  h.program->Lock().LockNow();
  h.Main().showMinimized();
  emit instance.fileHandedOver(handed);
  EXPECT_FALSE(h.Main().windowState() & Qt::WindowMinimized);
  QTest::qWait(600);
  EXPECT_TRUE(Covered());
  EXPECT_TRUE(h.prompt.notices.empty()) << "no question over the locked window";
  EXPECT_FALSE(Opened());

  h.prompt.confirms = {true};
  Unlock(QStringLiteral("mango"));
  WaitForOpened();
  EXPECT_TRUE(Opened());
  EXPECT_EQ(h.prompt.Texts(Kind::Question), QStringList{kLoseWork});
}

// A lock while the unsaved-work question is open: its answer went to a covered window,
// so the question comes again after the unlock.
TEST_F(LockScreenHandOver, ALockDuringTheQuestionAsksAgainAfterTheUnlock) {
  h.prompt.whileOpen = [this](Kind kind, const QString& what) {
    if (kind == Kind::Question && what == kLoseWork) {
      h.prompt.whileOpen = nullptr;
      h.program->Epoch().Lock();
    }
  };
  h.prompt.confirms = {true, true};
  emit instance.fileHandedOver(handed);
  EXPECT_TRUE(Covered());
  QTest::qWait(400);
  EXPECT_FALSE(Opened());
  Unlock(QStringLiteral("mango"));
  WaitForOpened();
  EXPECT_TRUE(Opened());
  EXPECT_EQ(h.prompt.Texts(Kind::Question), (QStringList{kLoseWork, kLoseWork}));
}

}  // namespace
}  // namespace lockleaf::ui::test
