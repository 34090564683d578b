// settings.ini, .PublicKey files, safe file names and atomic replacement.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

#include "TestSupport.h"
#include "store/AtomicFile.h"
#include "store/EditorSettings.h"
#include "store/FileNames.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

constexpr FontStyleSet B = kFontBold, I = kFontItalic, U = kFontUnderline, S = kFontStrikeOut;

TEST(FontStyle, FollowsTheTableBothWays) {
  struct Row {
    FontStyleSet written;
    const char* text;
    FontStyleSet readBack;
  };
  // The texts for U and S are crossed: kFontUnderline alone is written as "StrikeOut" and
  // kFontStrikeOut alone as "UnderLine". Reading crosses them back, so a style survives the round
  // trip. The last two combinations have no text of their own, are written as "" and read back as
  // no style, which is why readBack is a separate column.
  const Row rows[] = {
      {0, "", 0},
      {B, "Bold", B},
      {I, "Italic", I},
      {U, "StrikeOut", U},
      {S, "UnderLine", S},
      {B | I, "BoldItalic", B | I},
      {B | U, "BoldStrike", B | U},
      {B | S, "BoldUnderLine", B | S},
      {B | I | U, "BoldItalicStrike", B | I | U},
      {B | I | U | S, "BoldItalicUnderLine", B | I | U | S},
      {B | U | S, "BoldStrikeUnderLine", B | U | S},
      {I | U, "ItalicStrike", I | U},
      {I | U | S, "ItalicUnderLine", I | U | S},
      {U | S, "StrikeUnderLine", U | S},
      {I | S, "", 0},
      {B | I | S, "", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(FontStyleToText(r.written), r.text);
    EXPECT_EQ(TextToFontStyle(r.text), r.readBack);
  }
  // Reading ignores case and knows one more spelling than writing produces,
  // "ItalicUnderLineStrike". A text outside the table, such as "0" or "Strike" without "Out",
  // gives no style rather than an error.
  EXPECT_EQ(TextToFontStyle("bolditalic"), B | I);
  EXPECT_EQ(TextToFontStyle("ItalicUnderLineStrike"), I | U);
  EXPECT_EQ(TextToFontStyle("0"), 0u);
  EXPECT_EQ(TextToFontStyle("Strike"), 0u);
}

TEST(ColorText, NamesKnownColoursAndWritesOthersAsHex) {
  struct Row {
    ColorValue value;
    const char* text;
  };
  // A value without a name is written as "$" and eight hex digits, so 0x00030201 becomes
  // "$00030201". A set top bit does not promise a name: 0x8000000F has one, 0x80000019 does not.
  // The casts are there because such constants exceed the signed 32-bit range.
  const Row rows[] = {
      {0x000000FF, "clRed"},       {0, "clBlack"},         {0x00030201, "$00030201"},
      {0x1FFFFFFF, "clNone"},      {0x00F0CAA6, "clSkyBlue"}, {static_cast<ColorValue>(0x8000000F), "clBtnFace"},
      {static_cast<ColorValue>(0x8000001F), "clForm"}, {-1, "clForeground"}, {-43, "clNormalBackground"},
      {static_cast<ColorValue>(0x80000019), "$80000019"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(ColorToText(r.value), r.text);
    EXPECT_EQ(TextToColor(r.text), r.value);
  }
  EXPECT_EQ(TextToColor("clred"), 0x000000FF);
  // Plain decimal numbers are read too, negative ones included. An unknown word gives nullopt, so
  // it cannot be mistaken for black, which is 0.
  EXPECT_EQ(TextToColor("255"), 255);
  EXPECT_EQ(TextToColor("-1"), -1);
  EXPECT_EQ(TextToColor("red"), std::nullopt);
}

TEST(BooleanText, ReadsNumbersAndWords) {
  // Any number other than zero counts as true, as "2" and "-1" show. Text that is neither a number
  // nor a known word gives nullopt, which lets a caller tell it from false.
  const std::pair<const char*, std::optional<bool>> rows[] = {
      {"1", true}, {"-1", true}, {"true", true}, {"TRUE", true}, {"0", false},
      {"False", false}, {"2", true}, {"yes", std::nullopt}, {"", std::nullopt}};
  for (const auto& [text, value] : rows) EXPECT_EQ(TextToBool(text), value) << text;
  EXPECT_EQ(BoolToText(true), "-1");
  EXPECT_EQ(BoolToText(false), "0");
}

TEST(EditorSettingsFile, MissingFileGivesDefaults) {
  ScratchDir dir;
  const auto s = LoadEditorSettings(dir.Path());
  EXPECT_EQ(s, EditorSettings{});
  EXPECT_EQ(s.fontName, "0");
  EXPECT_TRUE(s.wordWrap);
  EXPECT_TRUE(s.showAttachments);
  EXPECT_TRUE(s.keepRecentFiles);
}

TEST(EditorSettingsFile, SaveKeepsForeignKeysAndLoadsBack) {
  ScratchDir dir;
  WriteFile(dir / "settings.ini", "[Settings]\r\nMarginLeft=25\r\nFontSize=abc\r\n[Other]\r\nx=1\r\n");
  EXPECT_EQ(LoadEditorSettings(dir.Path()).fontSize, 0) << "an unconvertible number reads as the default";
  EditorSettings s;
  s.wordWrap = true;
  s.fontColor = 0x00030201;
  s.fontName = "DejaVu Sans";
  s.fontSize = 11;
  s.fontStyle = B | U;
  s.showAttachments = true;
  s.isRSAKeysGenerated = true;
  // Saving merges into the file on disk: MarginLeft and the [Other] section must survive, while
  // the unreadable FontSize=abc gives way to 11.
  SaveEditorSettings(dir.Path(), s);
  EXPECT_EQ(LoadEditorSettings(dir.Path()), s);
  const std::string text = ReadFile(dir / "settings.ini");
  // True is written as -1 and false as 0, and B | U appears as BoldStrike, as in the style table.
  // The EnableUndoRedoForEachChar line shows that a field left at its default is written as well.
  for (const char* line : {"MarginLeft=25\r\n", "WordWrap=-1\r\n", "FontColor=$00030201\r\n", "FontStyle=BoldStrike\r\n",
                           "EnableUndoRedoForEachChar=0\r\n", "x=1\r\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(ReadSettingsValue(dir.Path(), "MarginLeft"), "25");
  // Writing one value must leave the others alone, so the editor settings are loaded again below
  // and still have to equal s.
  WriteSettingsValues(dir.Path(), {{"MarginLeft", "30"}});
  EXPECT_EQ(ReadSettingsValue(dir.Path(), "MarginLeft"), "30");
  EXPECT_EQ(LoadEditorSettings(dir.Path()), s);
  EXPECT_EQ(ReadSettingsValue(dir.Path(), "Absent"), std::nullopt);
}

TEST(PublicKeyFileTest, ExportThenImportGivesTheRow) {
  ScratchDir dir;
  const fs::path file = dir / "me.PublicKey";
  // Mind the argument order: the public key comes before the key length here, but after it in
  // FriendRow. The nickname carries markup characters and a non-ASCII letter to prove that they
  // are escaped and restored.
  ExportPublicKey(file, "Zoë <&>", "00010001", "1024", "ABCDEF");
  EXPECT_EQ(ImportPublicKey(file), (FriendRow{"Zoë <&>", "1024", "00010001", "ABCDEF"}));
  const std::string xml = ReadFile(file);
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
  // These checks fix the order of the elements only. That all four are present follows from the
  // import above.
  EXPECT_LT(xml.find("<Nickname>"), xml.find("<PublicKey>"));
  EXPECT_LT(xml.find("<PublicKey>"), xml.find("<KeyLength>"));
  EXPECT_LT(xml.find("<KeyLength>"), xml.find("<Modulus>"));
  // The parent folder "no" does not exist. Export must report that as a StoreError and not pass
  // over it.
  EXPECT_THROW(ExportPublicKey(dir / "no" / "x.PublicKey", "a", "b", "c", "d"), StoreError);
}

TEST(PublicKeyFileTest, ImportFindsElementsByNameAndRefusesIncompleteFiles) {
  struct Case {
    const char* what;
    const char* xml;
    bool imported;
  };
  // Root name and element order do not matter, but the Friend element does, and an empty value is
  // refused like a missing one. Only the first case is imported, so the single expected row below
  // is enough.
  const Case cases[] = {
      {"other order and root name",
       "<Key><Friend><Modulus>AB</Modulus><KeyLength>1024</KeyLength><Nickname>n</Nickname>"
       "<PublicKey>03</PublicKey></Friend></Key>",
       true},
      {"empty Modulus", "<Root><Friend><Nickname>n</Nickname><PublicKey>03</PublicKey><KeyLength>1</KeyLength>"
                        "<Modulus></Modulus></Friend></Root>", false},
      {"no Friend", "<Root><Nickname>n</Nickname></Root>", false},
      {"not well-formed", "<Root><Friend>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    WriteFile(dir / "k.PublicKey", c.xml);
    const auto row = ImportPublicKey(dir / "k.PublicKey");
    EXPECT_EQ(row.has_value(), c.imported);
    if (row) {
      EXPECT_EQ(*row, (FriendRow{"n", "1024", "03", "AB"}));
    }
  }
  // A file that cannot be read gives an empty result, not an exception.
  EXPECT_FALSE(ImportPublicKey("/nonexistent/k.PublicKey").has_value());
}

TEST(FileNamesTest, NicknamesBecomeSafeFileNames) {
  // Forbidden characters become "_", then dots and spaces are trimmed from the ends.
  // "../../etc/passwd" first turns into ".._.._etc_passwd" and, without its leading dots, into
  // "_.._etc_passwd". Where nothing is left, as with "..", the name is "_".
  const std::pair<const char*, const char*> rows[] = {
      {"anna", "anna"},           {"../../etc/passwd", "_.._etc_passwd"}, {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
      {"..", "_"},                {"", "_"},                               {" .hidden. ", "hidden"},
      {"tab\there", "tab_here"},  {"Zoë", "Zoë"}};
  for (const auto& [nick, safe] : rows) EXPECT_EQ(SafeFileName(nick), safe) << nick;
  const std::string longName(300, 'x');
  EXPECT_EQ(SafeFileName(longName).size(), 120u);
  std::string accents;
  for (int i = 0; i < 100; ++i) accents += "é";
  // An "é" takes two bytes in UTF-8, so the 200 bytes exceed the limit of 120 and must be cut. A
  // cut between characters leaves an even length.
  const std::string cut = SafeFileName(accents);
  EXPECT_EQ(cut.size() % 2, 0u) << "a UTF-8 sequence was split";
}

TEST(FileNamesTest, SentAndExportedNamesCarryTheLocalTime) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2024-05-01 13:45:07.123 UTC
  const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1714571107123LL));
  EXPECT_EQ(SentMessagePath("/out", "anna", when), fs::path("/out/Message-to-anna[2024-05-01 13-45-07.123].xml"));
  EXPECT_EQ(ExportedKeyPath("/out", "a/b", when), fs::path("/out/a_b[2024-05-01 13-45-07.123].PublicKey"));

  ScratchDir dir;
  // Both calls may fall within the same millisecond, so the time alone cannot keep the names
  // apart. The file written in between occupies the first name, and the second call has to find
  // another.
  const auto first = NewSentMessagePath(dir.Path(), "anna");
  WriteFile(first, "x");
  const auto second = NewSentMessagePath(dir.Path(), "anna");
  EXPECT_NE(first, second);
  EXPECT_EQ(second.parent_path(), dir.Path());
}

TEST(AtomicFileTest, ReplacesWholeOrLeavesTheOldFile) {
  ScratchDir dir;
  const fs::path target = dir / "data.bin";
  WriteFile(target, "old");
  WriteFileAtomically(target, "new content");
  EXPECT_EQ(ReadFile(target), "new content");
  {
    // The writer lives in a block of its own so that its destructor runs before the old content is
    // checked.
    AtomicFileWriter writer(target);
    writer.Write("half");
    // Unfinished, the new content has no name a crash could leave behind, and
    // the writer can read back what it wrote.
    EXPECT_EQ(testing::Snapshot(dir.Path()).size(), 1u);
    char back[4] = {};
    // pread takes its own offset, so the bytes are read from the start without moving the position
    // at which the writer goes on.
    EXPECT_EQ(::pread(writer.Descriptor(), back, sizeof back, 0), 4);
    EXPECT_EQ(std::string(back, 4), "half");
    // Destroyed without Commit: the old file stays and no temporary file is left.
  }
  EXPECT_EQ(ReadFile(target), "new content");
  EXPECT_EQ(testing::Snapshot(dir.Path()).size(), 1u);
  // A target that cannot be replaced (a non-empty folder) keeps what it was.
  fs::create_directory(dir / "folder");
  WriteFile(dir / "folder" / "inside", "x");
  // A file cannot be renamed over a folder, so the replacement fails at its last step, after the
  // new content was written.
  EXPECT_THROW(WriteFileAtomically(dir / "folder", "y"), StoreError);
  EXPECT_EQ(ReadFile(dir / "folder" / "inside"), "x");
  // The three entries are data.bin, folder/ and folder/inside. A fourth would be a leftover
  // temporary file.
  EXPECT_EQ(testing::Snapshot(dir.Path()).size(), 3u);
}

}  // namespace
}  // namespace lockleaf::store
