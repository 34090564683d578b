// The main window's caption follows the document: its file name, the modified mark
// while the document differs from its file, and the key store's user.
#include <QCoreApplication>
#include <QFile>

#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

// Typing updates the caption once the burst of edits is over.
std::string Caption(EditorHarness& h) {
  QCoreApplication::processEvents();
  const QString caption = h.Main().windowTitle();
  EXPECT_FALSE(caption.endsWith(QStringLiteral(" ")) || caption.endsWith(QStringLiteral("-")) ||
               caption.endsWith(QChar(0x2013)))
      << caption.toStdString();
  return caption.toStdString();
}

QString Copy(EditorHarness& h, const char* fixture, const char* as) {
  const QString path = h.Dir() + QString::fromLatin1(as);
  EXPECT_TRUE(QFile::copy(TestData(QString::fromLatin1(fixture)), path));
  QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
  return path;
}

TEST(MainWindowTitle, FollowsEditsUndoLoadSaveAndNew) {
  EditorHarness h;
  h.EachCharUndo();
  EXPECT_EQ(Caption(h), "Untitled \u2013 Lockleaf");
  h.Type(QStringLiteral("a"));
  EXPECT_EQ(Caption(h), "*Untitled \u2013 Lockleaf");
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(Caption(h), "Untitled \u2013 Lockleaf");

  h.prompt.openFiles = {Copy(h, "msg_type2_plain.xml", "diary.xml")};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(Caption(h), "diary.xml \u2013 Lockleaf");
  h.Type(QStringLiteral("b"));
  EXPECT_EQ(Caption(h), "*diary.xml \u2013 Lockleaf");
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(Caption(h), "diary.xml \u2013 Lockleaf");
  h.Trigger("MenuItemRedo");
  EXPECT_EQ(Caption(h), "*diary.xml \u2013 Lockleaf");
  h.Trigger("MenuItemSave");  // a message without a password goes back to its file
  EXPECT_EQ(Caption(h), "diary.xml \u2013 Lockleaf");

  h.Type(QStringLiteral("c"));
  h.prompt.confirms = {true};
  h.Trigger("MenuItemNew");
  EXPECT_EQ(Caption(h), "Untitled \u2013 Lockleaf");
}

// The user's name stays after the document's; an empty one leaves no separator.
TEST(MainWindowTitle, NamesTheKeyStoresUser) {
  EditorHarness h;
  h.prompt.openFiles = {Copy(h, "msg_type2_plain.xml", "diary.xml")};
  h.Trigger("MenuItemOpen");
  h.Main().SetUserCaption(QStringLiteral("alice"));
  EXPECT_EQ(Caption(h), "diary.xml \u2013 Lockleaf \u2013 alice");
  h.Type(QStringLiteral("d"));
  EXPECT_EQ(Caption(h), "*diary.xml \u2013 Lockleaf \u2013 alice");
  h.Main().SetUserCaption(QString());
  EXPECT_EQ(Caption(h), "*diary.xml \u2013 Lockleaf");
}

// An unpacked attachment edited in another program shows as a change when the window
// is back.
TEST(MainWindowTitle, MarksAnAttachmentEditedElsewhere) {
  EditorHarness h;
  const QString path = h.Main().TempDir() + QStringLiteral("plan.txt");
  const auto write = [&](const char* bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write("bed 1");
  h.Main().AddAttachmentRows({path});
  h.Main().MarkSaved();
  EXPECT_EQ(Caption(h), "Untitled \u2013 Lockleaf");
  write("bed 1 and 2");
  QEvent activation(QEvent::ActivationChange);
  QApplication::sendEvent(&h.Main(), &activation);
  EXPECT_EQ(Caption(h), "*Untitled \u2013 Lockleaf");
}

}  // namespace
}  // namespace lockleaf::ui::test
