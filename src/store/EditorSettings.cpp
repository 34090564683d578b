// settings.ini: the editor settings record, the font style words, the colour
// names, the boolean texts, clearing the recent files and the first window size.
#include "store/EditorSettings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <system_error>

#include "store/AtomicFile.h"
#include "store/IniText.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

struct NamedColor {
  std::string_view name;
  ColorValue value;
};

// Red is in the lowest byte and blue in the third: 0x000000FF is clRed and 0x00FF0000 is clBlue.
constexpr ColorValue Bits(std::uint32_t v) { return static_cast<ColorValue>(v); }
// System colours are an index with the top bit set: System(5), clWindow, has the bits 0x80000005.
constexpr ColorValue System(std::uint32_t index) { return Bits(0x80000000u + index); }

// Looked up in this order; the first name with a matching value is written.
constexpr auto kColorNames = std::to_array<NamedColor>({
    {"clBlack", Bits(0x00000000)}, {"clMaroon", Bits(0x00000080)}, {"clGreen", Bits(0x00008000)},
    {"clOlive", Bits(0x00008080)}, {"clNavy", Bits(0x00800000)}, {"clPurple", Bits(0x00800080)},
    {"clTeal", Bits(0x00808000)}, {"clGray", Bits(0x00808080)}, {"clSilver", Bits(0x00C0C0C0)},
    {"clRed", Bits(0x000000FF)}, {"clLime", Bits(0x0000FF00)}, {"clYellow", Bits(0x0000FFFF)},
    {"clBlue", Bits(0x00FF0000)}, {"clFuchsia", Bits(0x00FF00FF)}, {"clAqua", Bits(0x00FFFF00)},
    {"clWhite", Bits(0x00FFFFFF)}, {"clMoneyGreen", Bits(0x00C0DCC0)}, {"clSkyBlue", Bits(0x00F0CAA6)},
    {"clCream", Bits(0x00F0FBFF)}, {"clMedGray", Bits(0x00A4A0A0)}, {"clNone", Bits(0x1FFFFFFF)},
    {"clDefault", Bits(0x20000000)},
    {"clScrollBar", System(0)}, {"clBackground", System(1)}, {"clActiveCaption", System(2)},
    {"clInactiveCaption", System(3)}, {"clMenu", System(4)}, {"clMenuBar", System(30)},
    {"clMenuHighlight", System(29)}, {"clMenuText", System(7)}, {"clWindow", System(5)},
    {"clWindowFrame", System(6)}, {"clWindowText", System(8)}, {"clCaptionText", System(9)},
    {"clActiveBorder", System(10)}, {"clInactiveBorder", System(11)}, {"clAppWorkspace", System(12)},
    {"clHighlight", System(13)}, {"clHighlightText", System(14)}, {"clBtnFace", System(15)},
    {"clBtnShadow", System(16)}, {"clGrayText", System(17)}, {"clBtnText", System(18)},
    {"clInactiveCaptionText", System(19)}, {"clBtnHighlight", System(20)}, {"cl3DDkShadow", System(21)},
    {"cl3DLight", System(22)}, {"clInfoText", System(23)}, {"clInfoBk", System(24)},
    {"clHotLight", System(26)}, {"clGradientActiveCaption", System(27)},
    {"clGradientInactiveCaption", System(28)}, {"clForm", System(31)},
    // Colour roles: the plain role is -1 - index, the normal, disabled and
    // active variants lie 32, 64 and 96 below it.
    {"clForeground", -1}, {"clButton", -2}, {"clLight", -3}, {"clMidlight", -4}, {"clDark", -5},
    {"clMid", -6}, {"clText", -7}, {"clBrightText", -8}, {"clButtonText", -9}, {"clBase", -10},
    {"clShadow", -12}, {"clHighlightedText", -14},
    {"clNormalForeground", -33}, {"clNormalButton", -34}, {"clNormalLight", -35},
    {"clNormalMidlight", -36}, {"clNormalDark", -37}, {"clNormalMid", -38}, {"clNormalText", -39},
    {"clNormalBrightText", -40}, {"clNormalButtonText", -41}, {"clNormalBase", -42},
    {"clNormalBackground", -43}, {"clNormalShadow", -44}, {"clNormalHighlight", -45},
    {"clNormalHighlightedText", -46},
    {"clDisabledForeground", -65}, {"clDisabledButton", -66}, {"clDisabledLight", -67},
    {"clDisabledMidlight", -68}, {"clDisabledDark", -69}, {"clDisabledMid", -70}, {"clDisabledText", -71},
    {"clDisabledBrightText", -72}, {"clDisabledButtonText", -73}, {"clDisabledBase", -74},
    {"clDisabledBackground", -75}, {"clDisabledShadow", -76}, {"clDisabledHighlight", -77},
    {"clDisabledHighlightedText", -78},
    {"clActiveForeground", -97}, {"clActiveButton", -98}, {"clActiveLight", -99},
    {"clActiveMidlight", -100}, {"clActiveDark", -101}, {"clActiveMid", -102}, {"clActiveText", -103},
    {"clActiveBrightText", -104}, {"clActiveButtonText", -105}, {"clActiveBase", -106},
    {"clActiveBackground", -107}, {"clActiveShadow", -108}, {"clActiveHighlight", -109},
    {"clActiveHighlightedText", -110},
});

struct StyleWord {
  std::string_view text;
  FontStyleSet style;
};

// Short names for the table below. Each entry there is a whole set, compared for equality and not
// bit by bit.
constexpr FontStyleSet B = kFontBold, I = kFontItalic, U = kFontUnderline, S = kFontStrikeOut;

// The words as the settings file has always spelled them: "Strike" stands for
// underline and "UnderLine" for strike-out.
constexpr auto kStyleWords = std::to_array<StyleWord>({
    {"Bold", B},
    {"Italic", I},
    {"StrikeOut", U},
    {"UnderLine", S},
    {"BoldItalic", B | I},
    {"BoldStrike", B | U},
    {"BoldUnderLine", B | S},
    {"BoldItalicStrike", B | I | U},
    {"BoldItalicUnderLine", B | I | U | S},
    {"BoldStrikeUnderLine", B | U | S},
    {"ItalicStrike", I | U},
    {"ItalicUnderLine", I | U | S},
    {"StrikeUnderLine", U | S},
});

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // toupper is undefined for a negative char, hence the casts: bytes of UTF-8 text above 0x7F
  // would be negative where char is signed.
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whole-text integer: decimal with an optional sign, or "$"/"0x" hexadecimal
// (up to 32 bits, taken as the bit pattern).
std::optional<long long> ParseInteger(std::string_view text) {
  // The sign is taken off first and so works with both bases: "-$10" is -16. A second sign is
  // refused, because from_chars accepts none for an unsigned type.
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  // Catches the empty text as well as a sign or prefix with no digits after it, such as "-", "$"
  // or "0x".
  if (text.empty()) return std::nullopt;
  unsigned long long v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
  // The second test demands that the whole text was used, so "12pt" gives nothing rather than 12.
  // Spaces are refused too. The first test covers numbers too large for 64 bits.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (base == 16) {
    if (v > 0xFFFFFFFFull) return std::nullopt;
    // The 32 bits are read as a signed number: "$FFFFFFFF" is -1 and "$7FFFFFFF" is 2147483647.
    // This lets the hexadecimal texts written by ColorToText come back as negative colours.
    long long bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return negative ? -bits : bits;
  }
  // One more than the largest positive value is let through, because -2147483648 is valid. Without
  // the minus sign the same digits are refused two lines below.
  if (v > 0x80000000ull) return std::nullopt;
  long long value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  if (value > 0x7FFFFFFFll) return std::nullopt;
  return value;
}

// The keys count from 1 while the list in memory counts from 0, so RecentFile1 holds
// recentFiles[0].
std::string RecentFileKey(std::size_t index) { return "RecentFile" + std::to_string(index); }

// A missing file counts as an empty settings text, so a first start is no error. A failed read is
// not caught here: LoadEditorSettings and ReadSettingsValue turn a StoreError into defaults or
// nothing, while RewriteSettings lets it stop the write.
IniText ReadSettings(const std::filesystem::path& dataDir) {
  const auto file = dataDir / kSettingsFileName;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) return IniText{};
  return IniText(ReadFileBytes(file));
}

// An existing file that cannot be read is not overwritten: it holds keys
// this writer does not own.
void RewriteSettings(const std::filesystem::path& dataDir,
                     const std::vector<std::pair<std::string, std::string>>& values,
                     const std::vector<std::string>& removed) {
  // The current text is the starting point and only the named keys change in it, so keys that
  // other code keeps in the file survive a save.
  IniText ini = ReadSettings(dataDir);
  for (const auto& [key, value] : values) ini.Set(kSettingsSection, key, value);
  // Removal comes last: a key given in both lists ends up removed.
  for (const auto& key : removed) ini.Remove(kSettingsSection, key);
  WriteFileAtomically(dataDir / kSettingsFileName, ini.Text());
}

// Lists every slot up to the capacity, used or not, so that removing them leaves no path behind,
// however long the saved list was.
std::vector<std::string> RecentFileKeys() {
  std::vector<std::string> keys;
  for (std::size_t i = 1; i <= kRecentFilesCapacity; ++i) keys.push_back(RecentFileKey(i));
  return keys;
}

}  // namespace

std::string FontStyleToText(FontStyleSet style) {
  // Other bits are dropped first, since an unknown one would keep every word from matching. A set
  // with no word, the empty set included, gives an empty text, which TextToFontStyle reads as no
  // style.
  style &= B | I | U | S;
  for (const auto& w : kStyleWords)
    if (w.style == style) return std::string(w.text);
  return {};
}

FontStyleSet TextToFontStyle(std::string_view text) {
  for (const auto& w : kStyleWords)
    if (EqualNoCase(w.text, text)) return w.style;
  // A further spelling that is read but not written: FontStyleToText gives "ItalicStrike" for the
  // same set.
  if (EqualNoCase(text, "ItalicUnderLineStrike")) return I | U;
  return 0;
}

// A value without a name still comes back unchanged: -11 is not in the table and is written as
// "$FFFFFFF5", which TextToColor turns into -11 again.
std::string ColorToText(ColorValue color) {
  for (const auto& c : kColorNames)
    if (c.value == color) return std::string(c.name);
  char buf[16];
  // Always a dollar sign and eight digits, so with the closing zero 10 of the 16 bytes are used. A
  // negative colour is passed as unsigned because %X expects that.
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(static_cast<std::uint32_t>(color)));
  return buf;
}

// Names are tried before numbers, in any letter case. Decimal works too: "255" is the same colour
// as "clRed".
std::optional<ColorValue> TextToColor(std::string_view text) {
  for (const auto& c : kColorNames)
    if (EqualNoCase(c.name, text)) return c.value;
  auto v = ParseInteger(text);
  // ParseInteger can return one value outside 32 bits: "-$80000000" negates the smallest number
  // and gives 2147483648. It is refused here instead of wrapping in the cast.
  if (!v || *v < -0x80000000ll || *v > 0x7FFFFFFFll) return std::nullopt;
  return static_cast<ColorValue>(*v);
}

// True is written as -1, but TextToBool takes any number other than 0 as true, so a file with "1"
// reads the same.
std::string BoolToText(bool value) { return value ? "-1" : "0"; }

std::optional<bool> TextToBool(std::string_view text) {
  // The number is tried first, so "$0" is false and "2" is true. Texts that are neither a number
  // nor TRUE or FALSE, such as "yes", give nothing and leave the choice to the caller.
  if (auto v = ParseInteger(text)) return *v != 0;
  if (EqualNoCase(text, "TRUE")) return true;
  if (EqualNoCase(text, "FALSE")) return false;
  return std::nullopt;
}

EditorSettings LoadEditorSettings(const std::filesystem::path& dataDir) {
  IniText ini;
  try {
    ini = ReadSettings(dataDir);
  } catch (const StoreError&) {
    // An unreadable settings file starts the editor with the defaults.
  }
  auto get = [&](std::string_view key) { return ini.Get(kSettingsSection, key, "0"); };
  // An empty text converts to nothing, so a missing key takes the fallback as well.
  auto boolean = [&](std::string_view key, bool fallback) {
    // Each call passes the field's own initial value as fallback, so the defaults are kept in one
    // place, the EditorSettings struct.
    return TextToBool(ini.Get(kSettingsSection, key, "")).value_or(fallback);
  };
  EditorSettings s;
  s.wordWrap = boolean("WordWrap", s.wordWrap);
  // A missing key and an unreadable value differ: without the key the colour is kColorDefault,
  // while a text that is no colour gives 0, which is black.
  s.fontColor = ini.Has(kSettingsSection, "FontColor") ? TextToColor(get("FontColor")).value_or(0) : kColorDefault;
  s.fontName = get("FontName");
  auto size = ParseInteger(get("FontSize"));
  s.fontSize = size ? static_cast<int>(*size) : 0;
  // A missing key arrives as "0". That is no style word and so gives the plain style.
  s.fontStyle = TextToFontStyle(get("FontStyle"));
  s.showAttachments = boolean("ShowAttachments", s.showAttachments);
  s.enableUndoRedoForEachChar = boolean("EnableUndoRedoForEachChar", s.enableUndoRedoForEachChar);
  s.isRSAKeysGenerated = boolean("IsRSAKeysGenerated", s.isRSAKeysGenerated);
  // Without the key the field keeps its initial value. With it, 0 to 1440 minutes are taken as
  // they stand, and 1441 or a text that is no number gives kDefaultAutoLockMinutes.
  if (ini.Has(kSettingsSection, "AutoLockMinutes")) {
    const auto minutes = ParseInteger(get("AutoLockMinutes"));
    // A hand-edited negative or absurd value falls back to the default, never to "off".
    s.autoLockMinutes = minutes && *minutes >= 0 && *minutes <= 24 * 60 ? static_cast<int>(*minutes)
                                                                         : kDefaultAutoLockMinutes;
  }
  s.keepRecentFiles = boolean(kKeepRecentFilesKey, s.keepRecentFiles);
  // With the setting off, paths still in the file are not loaded, for instance after the switch
  // was changed by hand. The next save removes them.
  if (!s.keepRecentFiles) return s;
  for (std::size_t i = 1; i <= kRecentFilesCapacity; ++i) {
    std::string path = ini.Get(kSettingsSection, RecentFileKey(i), "");
    // Empty slots are skipped, so the list has no gaps: paths in slots 1 and 3 become the first
    // and second entries, and the next save writes them to slots 1 and 2.
    if (!path.empty()) s.recentFiles.push_back(std::move(path));
  }
  return s;
}

void SaveEditorSettings(const std::filesystem::path& dataDir, const EditorSettings& s) {
  std::vector<std::pair<std::string, std::string>> values = {
      {"WordWrap", BoolToText(s.wordWrap)},
      {"FontColor", ColorToText(s.fontColor)},
      {"FontName", s.fontName},
      {"FontSize", std::to_string(s.fontSize)},
      {"FontStyle", FontStyleToText(s.fontStyle)},
      {"ShowAttachments", BoolToText(s.showAttachments)},
      {"EnableUndoRedoForEachChar", BoolToText(s.enableUndoRedoForEachChar)},
      {"IsRSAKeysGenerated", BoolToText(s.isRSAKeysGenerated)},
      {"AutoLockMinutes", std::to_string(s.autoLockMinutes)},
      {std::string(kKeepRecentFilesKey), BoolToText(s.keepRecentFiles)},
  };
  // The keys are removed and not just emptied, so no earlier path stays in the file once the user
  // keeps no recent files.
  if (!s.keepRecentFiles) {
    RewriteSettings(dataDir, values, RecentFileKeys());
    return;
  }
  // All slots are written, the unused ones as empty text. After a list shrinks from four files to
  // two, slots 3 and 4 would otherwise still name the old files. Entries beyond the capacity are
  // not saved.
  for (std::size_t i = 1; i <= kRecentFilesCapacity; ++i) {
    values.emplace_back(RecentFileKey(i), i <= s.recentFiles.size() ? s.recentFiles[i - 1] : std::string());
  }
  RewriteSettings(dataDir, values, {});
}

void ClearRecentFiles(const std::filesystem::path& dataDir, EditorSettings& settings) {
  // The list in memory is emptied first, so it stays empty even when rewriting the file throws.
  // The other settings in memory are not written by this call.
  settings.recentFiles.clear();
  RewriteSettings(dataDir, {}, RecentFileKeys());
}

WindowSize FirstWindowSize(WindowSize available) {
  // At most nine tenths of the room, taken for width and height separately: a wanted 800 stays 800
  // in a room of 1000, and a wanted 1200 becomes 900.
  const auto fit = [](int wanted, int room) {
    // No usable size is known for the screen, so the wanted size stands. Scaling would give a
    // window of zero or negative size.
    if (room <= 0) return wanted;
    // The product is computed in long long because room * 9 would overflow an int for a very large
    // room.
    return static_cast<int>(std::min<long long>(wanted, static_cast<long long>(room) * 9 / 10));
  };
  return {fit(kDefaultWindowSize.width, available.width), fit(kDefaultWindowSize.height, available.height)};
}

std::optional<std::string> ReadSettingsValue(const std::filesystem::path& dataDir, std::string_view key) {
  IniText ini;
  try {
    ini = ReadSettings(dataDir);
  } catch (const StoreError&) {
    return std::nullopt;
  }
  // A missing key gives nothing, but a key with an empty value gives an empty string, so the
  // caller can tell the two apart.
  if (!ini.Has(kSettingsSection, key)) return std::nullopt;
  return ini.Get(kSettingsSection, key, "");
}

// The keys not named in values keep their text. Unlike ReadSettingsValue, this lets a StoreError
// through, so the caller learns that nothing was saved.
void WriteSettingsValues(const std::filesystem::path& dataDir,
                         const std::vector<std::pair<std::string, std::string>>& values) {
  RewriteSettings(dataDir, values, {});
}

}  // namespace lockleaf::store
