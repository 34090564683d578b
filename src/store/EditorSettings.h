// settings.ini: the editor's look and switches, plus the keys the page setup
// window owns in the same section, and the values a first start takes for keys
// the file does not hold yet. Writing keeps every key it does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lockleaf::store {

inline constexpr std::string_view kSettingsFileName = "settings.ini";
inline constexpr std::string_view kSettingsSection = "Settings";

// Font style flags, combined as a set.
enum FontStyleFlag : unsigned {
  kFontBold = 1u,
  kFontItalic = 2u,
  kFontUnderline = 4u,
  kFontStrikeOut = 8u,
};
using FontStyleSet = unsigned;

// A colour as the settings file holds it: 32-bit, red in the lowest byte;
// negative values are named colour roles.
using ColorValue = std::int32_t;

// clDefault: the font colour of a file that never chose one. The editor shows it in
// the theme's text colour, so that text stays readable on a dark theme.
inline constexpr ColorValue kColorDefault = 0x20000000;

// Minutes without input before the unlocked secrets are forgotten; 0 never locks.
inline constexpr int kDefaultAutoLockMinutes = 10;
// Files opened or saved, most recent first, kept as RecentFile1..RecentFile8.
inline constexpr std::size_t kRecentFilesCapacity = 8;
// "0" keeps no list: nothing is remembered, and the next save clears what was kept.
inline constexpr std::string_view kKeepRecentFilesKey = "KeepRecentFiles";

// The members' initial values are what a first start shows: a key the file does not
// hold takes them, a key it holds keeps its value.
struct EditorSettings {
  bool wordWrap = true;
  ColorValue fontColor = kColorDefault;
  std::string fontName = "0";
  int fontSize = 0;
  FontStyleSet fontStyle = 0;
  bool showAttachments = true;
  bool enableUndoRedoForEachChar = false;
  bool isRSAKeysGenerated = false;
  int autoLockMinutes = kDefaultAutoLockMinutes;
  bool keepRecentFiles = true;
  std::vector<std::string> recentFiles;

  friend bool operator==(const EditorSettings&, const EditorSettings&) = default;
};

// The main window's last frame position and size, written at exit beside the keys
// above (through WriteSettingsValues) and read at start.
inline constexpr std::string_view kWindowLeftKey = "WindowLeft";
inline constexpr std::string_view kWindowTopKey = "WindowTop";
inline constexpr std::string_view kWindowWidthKey = "WindowWidth";
inline constexpr std::string_view kWindowHeightKey = "WindowHeight";

struct WindowSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const WindowSize&, const WindowSize&) = default;
};
// Room for a page of text above the attachments panel on a first start.
inline constexpr WindowSize kDefaultWindowSize{900, 640};
// kDefaultWindowSize, shrunk where needed to nine tenths of the screen area the
// desktop leaves free, so that a small screen shows the whole frame. A screen that
// reports no size (0 or less) gets the default.
WindowSize FirstWindowSize(WindowSize available);

// Page setup keys on a first start: margins of about 2 cm on every side, which the
// usual printers can reach, and a header title that prints nothing until one is typed.
inline constexpr double kDefaultMarginInches = 0.75;
inline constexpr std::string_view kDefaultHeaderTitle = "";

// A missing file or key, and a text that does not convert, read as the member's
// initial value above. With KeepRecentFiles off the stored entries are not read.
EditorSettings LoadEditorSettings(const std::filesystem::path& dataDir);
// Writes the record's keys (all eight RecentFile keys, empty ones included, so a
// shorter list leaves no stale entry), keeping the file's other keys. With
// keepRecentFiles off the RecentFile keys are removed instead. Atomic; throws StoreError.
void SaveEditorSettings(const std::filesystem::path& dataDir, const EditorSettings& settings);
// Empties the record's list and removes the RecentFile keys from the file now,
// not at the next save, so that the paths are gone even if the program is killed.
// Every other key stays. Atomic; throws StoreError.
void ClearRecentFiles(const std::filesystem::path& dataDir, EditorSettings& settings);

std::string FontStyleToText(FontStyleSet style);
FontStyleSet TextToFontStyle(std::string_view text);

// The standard name of a colour, or "$" + eight upper-case hex digits.
std::string ColorToText(ColorValue color);
// A standard name, a decimal integer or "$" + hex; nothing when unconvertible.
std::optional<ColorValue> TextToColor(std::string_view text);

// "-1" / "0".
std::string BoolToText(bool value);
// Upper-cased: a number means (value != 0), else "TRUE"/"FALSE"; nothing otherwise.
std::optional<bool> TextToBool(std::string_view text);

// Any key of section Settings (the page setup keys); nothing when absent.
std::optional<std::string> ReadSettingsValue(const std::filesystem::path& dataDir, std::string_view key);
// Writes the given keys of section Settings, keeping all others. Atomic; throws StoreError.
void WriteSettingsValues(const std::filesystem::path& dataDir,
                         const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace lockleaf::store
