// The settings.ini keys beyond the font and menu ticks: the font colour of a file
// that never chose one, the auto-lock delay and the recent files list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "store/EditorSettings.h"

namespace lockleaf::store {
namespace {

using testsupport::ReadFile;
using testsupport::ScratchDir;
using testsupport::WriteFile;

EditorSettings LoadFrom(const ScratchDir& dir, const std::string& lines) {
  WriteFile(dir / "settings.ini", "[Settings]\r\n" + lines);
  return LoadEditorSettings(dir.Path());
}

TEST(EditorSettingsKeys, FontColourNeverChosenStaysTheThemeColourAcrossASave) {
  ScratchDir dir;
  EditorSettings s = LoadEditorSettings(dir.Path());
  EXPECT_EQ(s.fontColor, kColorDefault);
  SaveEditorSettings(dir.Path(), s);
  EXPECT_NE(ReadFile(dir / "settings.ini").find("FontColor=clDefault\r\n"), std::string::npos);
  EXPECT_EQ(LoadEditorSettings(dir.Path()).fontColor, kColorDefault);

  // A colour the file does hold keeps its meaning, black included.
  EXPECT_EQ(LoadFrom(dir, "FontColor=0\r\n").fontColor, 0);
  EXPECT_EQ(LoadFrom(dir, "FontColor=clBlack\r\n").fontColor, 0);
  EXPECT_EQ(LoadFrom(dir, "FontColor=$00030201\r\n").fontColor, 0x00030201);
}

TEST(EditorSettingsKeys, AutoLockMinutesReadsOnlySensibleValues) {
  const struct {
    const char* line;
    int minutes;
  } cases[] = {
      {"", kDefaultAutoLockMinutes},  // never written
      {"AutoLockMinutes=0\r\n", 0},
      {"AutoLockMinutes=25\r\n", 25},
      {"AutoLockMinutes=1440\r\n", 1440},
      {"AutoLockMinutes=-3\r\n", kDefaultAutoLockMinutes},
      {"AutoLockMinutes=1441\r\n", kDefaultAutoLockMinutes},
      {"AutoLockMinutes=abc\r\n", kDefaultAutoLockMinutes},
      {"AutoLockMinutes=\r\n", kDefaultAutoLockMinutes},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LoadFrom(dir, c.line).autoLockMinutes, c.minutes);
  }
  EditorSettings s;
  s.autoLockMinutes = 0;
  SaveEditorSettings(dir.Path(), s);
  EXPECT_EQ(LoadEditorSettings(dir.Path()).autoLockMinutes, 0);
}

TEST(EditorSettingsKeys, RecentFilesKeepTheirOrderAndAShorterListLeavesNoStaleEntry) {
  ScratchDir dir;
  WriteFile(dir / "settings.ini", "[Settings]\r\nMarginLeft=25\r\n");
  EditorSettings s;
  for (int i = 1; i <= 8; ++i) s.recentFiles.push_back("/docs/n" + std::to_string(i) + " with = sign.xml");
  SaveEditorSettings(dir.Path(), s);
  EXPECT_EQ(LoadEditorSettings(dir.Path()).recentFiles, s.recentFiles);

  s.recentFiles = {"/docs/b.txt", "/docs/a.xml"};
  SaveEditorSettings(dir.Path(), s);
  const EditorSettings back = LoadEditorSettings(dir.Path());
  EXPECT_EQ(back.recentFiles, s.recentFiles);
  const std::string text = ReadFile(dir / "settings.ini");
  EXPECT_NE(text.find("RecentFile1=/docs/b.txt\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RecentFile3=\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("RecentFile8=\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("MarginLeft=25\r\n"), std::string::npos) << text;

  // Gaps left by a hand edit are closed up; keys past the eighth are not read.
  EXPECT_EQ(LoadFrom(dir, "RecentFile2=/x\r\nRecentFile5=/y\r\nRecentFile9=/z\r\n").recentFiles,
            (std::vector<std::string>{"/x", "/y"}));
}

}  // namespace
}  // namespace lockleaf::store
