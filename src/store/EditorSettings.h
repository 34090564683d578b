// settings.ini: the editor's look and switches, plus the keys the page setup
// window owns in the same section. Writing keeps every key it does not own.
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

struct EditorSettings {
  bool wordWrap = false;
  ColorValue fontColor = kColorDefault;
  std::string fontName = "0";
  int fontSize = 0;
  FontStyleSet fontStyle = 0;
  bool showAttachments = false;
  bool enableUndoRedoForEachChar = false;
  bool isRSAKeysGenerated = false;
  int autoLockMinutes = kDefaultAutoLockMinutes;
  std::vector<std::string> recentFiles;

  friend bool operator==(const EditorSettings&, const EditorSettings&) = default;
};

// A missing file or key reads as "0" (a missing FontColor as clDefault, a missing
// AutoLockMinutes as 10); unconvertible texts read as the default.
EditorSettings LoadEditorSettings(const std::filesystem::path& dataDir);
// Writes the record's keys (all eight RecentFile keys, empty ones included, so a
// shorter list leaves no stale entry), keeping the file's other keys. Atomic; throws StoreError.
void SaveEditorSettings(const std::filesystem::path& dataDir, const EditorSettings& settings);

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
