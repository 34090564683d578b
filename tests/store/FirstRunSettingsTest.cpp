// What a first start takes for keys settings.ini does not hold yet, that a file
// written before keeps its values, the option to keep no recent files, clearing
// that list, the first window size and the key size offered for a new pair.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestSupport.h"
#include "store/EditorSettings.h"
#include "store/KeySizes.h"

namespace lockleaf::store {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

constexpr const char* kNoFile = nullptr;

TEST(FirstRunSettings, MissingKeysTakeTheFirstStartValuesAndWrittenOnesStay) {
  const struct {
    const char* name;
    const char* file;
    bool wordWrap, showAttachments, keepRecent;
  } cases[] = {
      {"no file", kNoFile, true, true, true},
      // lockleaf-cli writes only its own key before the editor ever ran.
      {"only another program's key", "[Settings]\r\nIsRSAKeysGenerated=-1\r\n", true, true, true},
      {"written by an earlier version", "[Settings]\r\nWordWrap=0\r\nShowAttachments=0\r\n", false, false, true},
      {"switched on by hand", "[Settings]\r\nWordWrap=TRUE\r\nShowAttachments=1\r\nKeepRecentFiles=-1\r\n",
       true, true, true},
      {"list switched off", "[Settings]\r\nKeepRecentFiles=0\r\n", true, true, false},
      {"texts that do not convert", "[Settings]\r\nWordWrap=maybe\r\nShowAttachments=\r\nKeepRecentFiles=x\r\n",
       true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    if (c.file != kNoFile) WriteFile(dir / std::string(kSettingsFileName), c.file);
    const EditorSettings s = LoadEditorSettings(dir.Path());
    EXPECT_EQ(s.wordWrap, c.wordWrap);
    EXPECT_EQ(s.showAttachments, c.showAttachments);
    EXPECT_EQ(s.keepRecentFiles, c.keepRecent);
    EXPECT_FALSE(s.enableUndoRedoForEachChar);
  }
}

TEST(FirstRunSettings, WithTheListSwitchedOffNoPathIsReadOrWritten) {
  ScratchDir dir;
  const auto file = dir / std::string(kSettingsFileName);
  WriteFile(file, "[Settings]\r\nRecentFile1=/home/u/old.xml\r\nRecentFile2=/home/u/older.xml\r\nFontName=Serif\r\n");
  EditorSettings s = LoadEditorSettings(dir.Path());
  ASSERT_EQ(s.recentFiles.size(), 2u);

  s.keepRecentFiles = false;
  s.recentFiles.push_back("/home/u/this-run.xml");  // what the window kept in memory
  SaveEditorSettings(dir.Path(), s);
  const std::string off = ReadFile(file);
  EXPECT_EQ(off.find("\nRecentFile"), std::string::npos) << off;
  EXPECT_EQ(off.find(".xml"), std::string::npos) << off;
  EXPECT_NE(off.find("KeepRecentFiles=0"), std::string::npos) << off;
  EXPECT_NE(off.find("FontName=Serif"), std::string::npos) << off;

  // Entries a hand or an older version put back are not shown while the list is off.
  WriteFile(file, off + "RecentFile1=/home/u/back.xml\r\n");
  EXPECT_TRUE(LoadEditorSettings(dir.Path()).recentFiles.empty());

  // Switched on again, the list is kept once more.
  EditorSettings on = LoadEditorSettings(dir.Path());
  on.keepRecentFiles = true;
  on.recentFiles = {"/home/u/new.xml"};
  SaveEditorSettings(dir.Path(), on);
  const EditorSettings back = LoadEditorSettings(dir.Path());
  EXPECT_TRUE(back.keepRecentFiles);
  EXPECT_EQ(back.recentFiles, std::vector<std::string>({"/home/u/new.xml"}));
}

TEST(FirstRunSettings, ClearingTheRecentFilesRemovesThemFromTheFileAtOnce) {
  ScratchDir dir;
  const auto file = dir / std::string(kSettingsFileName);
  WriteFile(file, "[Settings]\r\nMarginLeft=0.5\r\nRecentFile1=/home/u/a.xml\r\nRecentFile2=/home/u/b.txt\r\n"
                  "RecentFile8=/home/u/h.xml\r\nWordWrap=0\r\n");
  EditorSettings s = LoadEditorSettings(dir.Path());
  ASSERT_EQ(s.recentFiles.size(), 3u);
  ClearRecentFiles(dir.Path(), s);
  EXPECT_TRUE(s.recentFiles.empty());
  EXPECT_EQ(ReadFile(file), "[Settings]\r\nMarginLeft=0.5\r\nWordWrap=0\r\n");
  EXPECT_TRUE(LoadEditorSettings(dir.Path()).keepRecentFiles) << "clearing is not switching the list off";
}

TEST(FirstRunSettings, FirstWindowSizeFitsTheScreen) {
  const struct {
    WindowSize screen, expected;
  } cases[] = {
      {{1920, 1040}, kDefaultWindowSize},
      {{1000, 712}, kDefaultWindowSize},  // nine tenths still hold it
      {{800, 600}, {720, 540}},
      {{1366, 600}, {900, 540}},
      {{0, 0}, kDefaultWindowSize},  // a screen that reports no size
      {{-1, 700}, {900, 630}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstWindowSize(c.screen), c.expected) << c.screen.width << "x" << c.screen.height;
  }
  EXPECT_GE(kDefaultWindowSize.width, 800);
  EXPECT_GE(kDefaultWindowSize.height, 600);
}

TEST(KeySizes, ANewPairGets3072AndAStoredPairShowsItsOwnSize) {
  const struct {
    std::optional<int> stored;
    bool holdsPair;
    int shown;
  } cases[] = {
      {1024, false, 3072},  // the entry of a new installation's store
      {1024, true, 1024},   // a pair made earlier keeps showing what friends have
      {2048, true, 2048},
      {4096, true, 4096},
      {std::nullopt, true, 3072},
      {1000, true, 3072},  // no such entry in the list
      {0, false, 3072},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeySizeToShow(c.stored, c.holdsPair), c.shown) << c.stored.value_or(-1) << " " << c.holdsPair;
  }
}

}  // namespace
}  // namespace lockleaf::store
