// See PanelHeightSetting.h.
#include "ui/shell/PanelHeightSetting.h"

#include <charconv>
#include <string>

#include "store/EditorSettings.h"

namespace lockleaf::ui {

std::optional<int> LoadPanelHeight(const std::filesystem::path& dataDir) {
  const std::optional<std::string> text = store::ReadSettingsValue(dataDir, kPanelHeightKey);
  if (!text) return std::nullopt;
  int height = 0;
  const char* end = text->data() + text->size();
  const auto [at, error] = std::from_chars(text->data(), end, height);
  // from_chars stops at the first character it can't use, so "240px" parses as 240 but leaves `at`
  // short of `end` and is refused, as are empty text, an overflowing number, 0 and 10001.
  if (error != std::errc() || at != end || height <= 0 || height > kMaxPanelHeight) return std::nullopt;
  return height;
}

void SavePanelHeight(const std::filesystem::path& dataDir, int height) {
  // The range is checked on loading, not here: a height of 0 is passed on as "0".
  store::WriteSettingsValues(dataDir, {{std::string(kPanelHeightKey), std::to_string(height)}});
}

}  // namespace lockleaf::ui
