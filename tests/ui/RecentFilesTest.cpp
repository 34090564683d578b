// File > Open recent: the list's order and limit, missing files dropped, Clear list,
// opening through the normal path, and the list kept between runs; and the editor's
// font colour when settings.ini never chose one.
#include <QMenu>

#include <QDialog>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "store/EditorSettings.h"
#include "ui/shell/RecentFiles.h"

namespace lockleaf::ui {
namespace {

using test::EditorHarness;
using test::SetField;
using test::Child;
using test::Click;
using Kind = ScriptedPrompt::Kind;

const QString kKeep = QStringLiteral("&Keep a list of recent files");

QString Touch(const QString& path, const QByteArray& bytes = "text\r\n") {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return QFileInfo(path).absoluteFilePath();
}

std::vector<std::string> Paths(std::initializer_list<QString> list) {
  std::vector<std::string> out;
  for (const QString& p : list) out.push_back(p.toStdString());
  return out;
}

TEST(RecentFilesList, NewestFirstNoDuplicatesAtMostEight) {
  QTemporaryDir dir;
  std::vector<std::string> list;
  QList<QString> files;
  for (int i = 0; i < 10; ++i) files << Touch(dir.filePath(QStringLiteral("f%1.txt").arg(i)));
  for (const QString& f : files) AddRecentFile(list, f);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front(), files[9].toStdString());
  EXPECT_EQ(list.back(), files[2].toStdString());

  // The same file under another spelling moves to the top instead of being listed twice.
  AddRecentFile(list, dir.path() + QStringLiteral("/./sub/../f5.txt"));
  EXPECT_EQ(list.size(), 8u);
  EXPECT_EQ(list.front(), files[5].toStdString());
  EXPECT_EQ(std::count(list.begin(), list.end(), files[5].toStdString()), 1);

  QFile::remove(files[9]);
  QFile::remove(files[2]);
  DropMissingRecentFiles(list);
  EXPECT_EQ(list, Paths({files[5], files[8], files[7], files[6], files[4], files[3]}));
}

class RecentMenu : public ::testing::Test {
 protected:
  QMenu* Menu() { return h.Main().findChild<QMenu*>(QStringLiteral("MenuItemOpenRecent")); }
  // The menu as the user sees it when opening it.
  QStringList Shown() {
    QMenu* menu = Menu();
    emit menu->aboutToShow();
    QStringList texts;
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QStringLiteral("--") : a->text());
    return texts;
  }
  QAction* Entry(const char* name) { return Menu()->findChild<QAction*>(QString::fromLatin1(name)); }
  QString SettingsText() {
    QFile f(h.Dir() + QStringLiteral("settings.ini"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  EditorHarness h;
};

TEST_F(RecentMenu, OpenedAndSavedFilesAreListedAndOpenThroughTheNormalPath) {
  ASSERT_NE(Menu(), nullptr);
  EXPECT_EQ(Shown(), (QStringList{"(none)", "--", "&Clear list", kKeep}));
  const QString a = Touch(h.Dir() + QStringLiteral("a&b.txt"), "first file\r\n");
  h.prompt.openFiles = {a};
  h.Trigger("MenuItemOpen");
  const QString saved = h.Dir() + QStringLiteral("saved.xml");
  h.prompt.saveFiles = {saved};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("Ink-Harbor-42-Lantern"));
    SetField(&w, "EditConfirmMessagePassword", QStringLiteral("Ink-Harbor-42-Lantern"));
    Click(&w, "BitBtnSet");
  });
  h.Trigger("MenuItemSave");
  ASSERT_TRUE(QFileInfo::exists(saved));
  EXPECT_EQ(Shown(), (QStringList{"&1 saved.xml", "&2 a&&b.txt", "--", "&Clear list", kKeep}));

  // Unsaved work: the usual question first; No keeps the document.
  h.Main().SetDocumentText("unsaved\r\n");
  h.prompt.Clear();
  h.prompt.confirms = {false};
  Entry("MenuItemRecentFile2")->trigger();
  EXPECT_EQ(h.prompt.Texts(Kind::Question).size(), 1);
  EXPECT_EQ(h.Main().DocumentText(), "unsaved\r\n");
  h.prompt.confirms = {true};
  Shown();
  Entry("MenuItemRecentFile2")->trigger();
  EXPECT_EQ(h.Main().DocumentText(), "first file\r\n");
  EXPECT_EQ(h.Main().OpenDialogFileName, a);
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_EQ(Shown().first(), QStringLiteral("&1 a&&b.txt")) << "opening moves it to the top";
}

TEST_F(RecentMenu, MissingFilesLeaveTheMenuAndClearListEmptiesItForTheNextStart) {
  const QString a = Touch(h.Dir() + QStringLiteral("a.txt"));
  const QString b = Touch(h.Dir() + QStringLiteral("b.txt"));
  for (const QString& f : {a, b}) {
    h.prompt.openFiles = {f};
    h.Trigger("MenuItemOpen");
  }
  QFile::remove(a);
  EXPECT_EQ(Shown(), (QStringList{"&1 b.txt", "--", "&Clear list", kKeep}));
  ASSERT_TRUE(h.Close());
  EXPECT_EQ(store::LoadEditorSettings(h.Dir().toStdString()).recentFiles, Paths({b}));

  h.Restart();
  EXPECT_EQ(Shown(), (QStringList{"&1 b.txt", "--", "&Clear list", kKeep}));
  Entry("MenuItemClearRecentFiles")->trigger();
  EXPECT_EQ(Shown(), (QStringList{"(none)", "--", "&Clear list", kKeep}));
  EXPECT_FALSE(Entry("MenuItemClearRecentFiles")->isEnabled());
  ASSERT_TRUE(h.Close());
  EXPECT_TRUE(store::LoadEditorSettings(h.Dir().toStdString()).recentFiles.empty());
}

// Clear list takes the paths out of settings.ini at once: a crash before exit leaves none
// behind. With the list turned off, no path of a file opened is kept at all.
TEST_F(RecentMenu, ClearListWipesTheFileAtOnceAndNoListKeepsNoPath) {
  const QString a = Touch(h.Dir() + QStringLiteral("diary-opened.txt"));
  h.prompt.openFiles = {a};
  h.Trigger("MenuItemOpen");
  ASSERT_TRUE(h.Close());
  h.Restart();
  const auto settingsText = [&] {
    QFile f(h.Dir() + QStringLiteral("settings.ini"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  };
  ASSERT_TRUE(settingsText().contains(QStringLiteral("diary-opened.txt")));
  Shown();
  Entry("MenuItemClearRecentFiles")->trigger();
  EXPECT_FALSE(settingsText().contains(QStringLiteral("diary-opened.txt"))) << "still in settings.ini before exit";

  h.program->Settings().keepRecentFiles = false;
  h.prompt.openFiles = {a};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(Shown(), (QStringList{"(none)", "--", "&Clear list", kKeep}));
}

// Turned off, the list leaves settings.ini at once and the choice is written at once too;
// turned on again, opened files are listed again.
TEST_F(RecentMenu, TurningTheListOffForgetsItAtOnceAndTheChoiceIsKept) {
  const QString a = Touch(h.Dir() + QStringLiteral("diary.txt"));
  h.prompt.openFiles = {a};
  h.Trigger("MenuItemOpen");
  ASSERT_TRUE(h.Close());
  h.Restart();
  ASSERT_TRUE(SettingsText().contains(QStringLiteral("diary.txt")));
  Shown();
  ASSERT_TRUE(Entry("MenuItemKeepRecentFiles")->isChecked());
  Entry("MenuItemKeepRecentFiles")->trigger();
  EXPECT_FALSE(SettingsText().contains(QStringLiteral("diary.txt"))) << "still in settings.ini before exit";
  EXPECT_TRUE(SettingsText().contains(QStringLiteral("KeepRecentFiles=0")));
  EXPECT_EQ(Shown(), (QStringList{"(none)", "--", "&Clear list", kKeep}));
  EXPECT_FALSE(Entry("MenuItemKeepRecentFiles")->isChecked());
  h.prompt.openFiles = {a};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(Shown().first(), QStringLiteral("(none)"));
  ASSERT_TRUE(h.Close());
  EXPECT_FALSE(SettingsText().contains(QStringLiteral("diary.txt")));

  h.Restart();
  EXPECT_FALSE(h.program->Settings().keepRecentFiles) << "the choice outlives the run";
  // The item as built before the settings were read, its menu never opened: it still
  // turns the list on, the opposite of the setting rather than of its own mark.
  Entry("MenuItemKeepRecentFiles")->trigger();
  EXPECT_TRUE(h.program->Settings().keepRecentFiles);
  EXPECT_TRUE(Entry("MenuItemKeepRecentFiles")->isChecked());
  EXPECT_TRUE(SettingsText().contains(QStringLiteral("KeepRecentFiles=-1")));
  h.prompt.openFiles = {a};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(Shown().first(), QStringLiteral("&1 diary.txt"));
}

TEST(EditorFontColour, NeverChosenColourIsThePalettesTextColour) {
  const QPalette original = QApplication::palette();
  QPalette dark = original;
  dark.setColor(QPalette::Base, QColor(30, 30, 30));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  QApplication::setPalette(dark);
  {
    EditorHarness h;
    EXPECT_EQ(h.Main().MemoMain()->palette().color(QPalette::Text), QColor(230, 230, 230));
    ASSERT_TRUE(h.Close());
    h.Restart();  // the colour written at exit still means "the theme's"
    EXPECT_EQ(h.Main().MemoMain()->palette().color(QPalette::Text), QColor(230, 230, 230));

    // A colour the file holds is used as it stands.
    store::WriteSettingsValues(h.Dir().toStdString(), {{"FontColor", "clRed"}});
    h.Restart();
    EXPECT_EQ(h.Main().MemoMain()->palette().color(QPalette::Text), QColor(255, 0, 0));
  }
  QApplication::setPalette(original);
}

}  // namespace
}  // namespace lockleaf::ui
