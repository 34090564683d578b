// Checks shared by the fuzz targets that extract attachments.
#pragma once

#include <filesystem>

namespace lockleaf::fuzz {

// True when path lies inside folder, also after following links.
inline bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code ec;
  const auto real = std::filesystem::weakly_canonical(path, ec);
  const auto base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  const auto rel = real.lexically_relative(base);
  return !rel.empty() && *rel.begin() != ".." && rel != ".";
}

}  // namespace lockleaf::fuzz
