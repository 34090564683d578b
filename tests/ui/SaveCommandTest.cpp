// File > Save writes a message without a password back to its own file without asking;
// a message under a password never goes back without one: it goes to Save As.
#include <QDialog>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include "store/MessageFile.h"
#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;

QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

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

TEST(SaveCommand, MessageUnderAPasswordGoesToSaveAs) {
  EditorHarness h;
  const QString path = CopyFixture(h, "msg_type1_basic.xml");
  const QByteArray before = ReadFile(path);
  h.prompt.openFiles = {path};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("Orchard-Lantern-58"));
    Click(&w, "BitBtnGO");
  });
  h.Trigger("MenuItemOpen");
  ASSERT_TRUE(h.Main().CurrentFileSaved());
  h.Main().MemoMain()->insertPlainText(QStringLiteral("added"));
  h.prompt.Clear();
  h.prompt.saveFiles = {QString()};  // the user cancels Save As
  h.Trigger("MenuItemSave");
  EXPECT_EQ(h.prompt.fileDialogTitles, QStringList{"Save"});
  EXPECT_EQ(ReadFile(path), before);
  h.prompt.Clear();
  h.prompt.saveFiles = {QString()};
  h.Trigger("MenuItemSaveAs");
  EXPECT_EQ(h.prompt.fileDialogTitles, QStringList{"Save"});
}

}  // namespace
}  // namespace lockleaf::ui::test
