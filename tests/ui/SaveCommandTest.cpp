// File > Save writes a message back to its own file without asking when it has no
// password or the document keeps the keys of its password; a sent message goes to
// Save As.
#include <QDialog>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextCursor>

#include "store/MessageFile.h"
#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;


QString CopyFixture(EditorHarness& h, const char* name) {
  const QString path = h.Dir() + QString::fromLatin1(name);
  EXPECT_TRUE(QFile::copy(TestData(QString::fromLatin1(name)), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

TEST(SaveCommand, MessageWithoutPasswordGoesBackToItsFileWithoutAsking) {
  EditorHarness h;
  const QString path = CopyFixture(h, "msg_type2_plain.xml");
  h.prompt.openFiles = {path};
  h.Trigger("MenuItemOpen");
  h.Main().MemoMain()->moveCursor(QTextCursor::End);
  h.Main().MemoMain()->insertPlainText(QStringLiteral("added"));
  ASSERT_FALSE(h.Main().CurrentFileSaved());
  h.prompt.Clear();
  h.Trigger("MenuItemSave");
  EXPECT_TRUE(h.prompt.notices.empty());
  EXPECT_TRUE(h.prompt.fileDialogTitles.isEmpty());
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_EQ(h.Main().statusBar()->currentMessage(), QStringLiteral("Saved msg_type2_plain.xml"));
  QTemporaryDir out;
  const store::LoadedMessage back =
      store::LoadMessageFile(path.toStdString(), out.path().toStdString(), store::LoadOptions{});
  EXPECT_EQ(back.type, store::kTypePlain);
  EXPECT_EQ(back.text, h.Main().DocumentText());
}

// The document keeps the keys of the password that opened it, not the password: Save
// writes under them without asking, even after a lock came in between, and the file
// still opens with the password. Save As asks as before.
TEST(SaveCommand, MessageUnderAPasswordGoesBackWithItsKeysEvenAfterALock) {
  EditorHarness h;
  const QString path = CopyFixture(h, "msg_type1_basic.xml");
  h.prompt.openFiles = {path};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("Orchard-Lantern-58"));
    Click(&w, "BitBtnGO");
  });
  h.Trigger("MenuItemOpen");
  ASSERT_TRUE(h.Main().CurrentFileSaved());
  h.Main().MemoMain()->moveCursor(QTextCursor::End);
  h.Main().MemoMain()->insertPlainText(QStringLiteral("added"));
  h.program->Epoch().Lock();
  // The lock covers the window until the program password is given; the keys stay.
  SetField(h.Main().UnlockScreen(), "EditUnlockPassword", QStringLiteral("mango"));
  Click(h.Main().UnlockScreen(), "BitBtnUnlock");
  h.prompt.Clear();
  h.Trigger("MenuItemSave");
  EXPECT_TRUE(h.prompt.notices.empty());
  EXPECT_TRUE(h.prompt.fileDialogTitles.isEmpty());
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_EQ(h.Main().statusBar()->currentMessage(), QStringLiteral("Saved msg_type1_basic.xml"));
  QTemporaryDir out;
  store::LoadOptions options;
  options.messagePassword = "Orchard-Lantern-58";
  const store::LoadedMessage back = store::LoadMessageFile(path.toStdString(), out.path().toStdString(), options);
  EXPECT_EQ(back.type, store::kTypePassword);
  EXPECT_EQ(back.text, h.Main().DocumentText());

  h.prompt.Clear();
  h.prompt.saveFiles = {QString()};
  h.Trigger("MenuItemSaveAs");
  EXPECT_EQ(h.prompt.fileDialogTitles, QStringList{"Save"});
}

// A message sent to the user is never written back silently: Save goes to Save As.
TEST(SaveCommand, SentMessageGoesToSaveAs) {
  EditorHarness h(QStringLiteral("store_alice"));
  const QString path = CopyFixture(h, "msg_type0_to_alice.xml");
  const QByteArray before = ReadFile(path);
  h.prompt.openFiles = {path};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditProgramPassword", QStringLiteral("Juniper*Falls*31"));
    Click(&w, "BitBtnGO");
  });
  h.Trigger("MenuItemOpen");
  ASSERT_FALSE(h.Main().DocumentText().empty());
  h.Main().MemoMain()->insertPlainText(QStringLiteral("added"));
  h.prompt.Clear();
  h.prompt.saveFiles = {QString()};  // the user cancels Save As
  h.Trigger("MenuItemSave");
  EXPECT_EQ(h.prompt.fileDialogTitles, QStringList{"Save"});
  EXPECT_EQ(ReadFile(path), before);
}

}  // namespace
}  // namespace lockleaf::ui::test
