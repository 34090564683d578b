// The attachments panel's height as the user last dragged it, kept in settings.ini
// beside the window's geometry.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace lockleaf::ui {

inline constexpr std::string_view kPanelHeightKey = "AttachmentsPanelHeight";
// A height beyond any screen is a damaged file, not a choice.
inline constexpr int kMaxPanelHeight = 10000;

// Nothing when the file holds no such key, or a value that is not a height.
std::optional<int> LoadPanelHeight(const std::filesystem::path& dataDir);
// Atomic; keeps every other key. Throws StoreError.
void SavePanelHeight(const std::filesystem::path& dataDir, int height);

}  // namespace lockleaf::ui
