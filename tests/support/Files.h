// Whole files, hex text and scratch folders for the tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lockleaf::testsupport {

// Both throw when the file cannot be read or written.
std::string ReadFile(const std::filesystem::path& file);
void WriteFile(const std::filesystem::path& file, std::string_view bytes);

// The permission bits of a file or folder, not following a link; 0 when it is missing.
unsigned ModeOf(const std::filesystem::path& path);

std::string FromHex(std::string_view hex);
std::string ToHex(std::string_view bytes);  // lower case

// A fresh folder under the system's temporary folder, removed with everything
// in it at destruction, however the test ends.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace lockleaf::testsupport
