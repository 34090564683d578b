// A scratch folder shared by all runs of one fuzz process: the input file and
// the message file's work folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace lockleaf::fuzz {

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lockleaf-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data())) root_ = pattern;
    std::filesystem::create_directories(root_ / "temp");
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Writes the input as a file and empties the work folder.
  std::filesystem::path Input(const std::string& name, std::string_view bytes) {
    std::error_code ec;
    std::filesystem::remove_all(root_ / "temp", ec);
    std::filesystem::create_directories(root_ / "temp");
    const auto path = root_ / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::filesystem::path Root() const { return root_; }
  std::filesystem::path Temp() const { return root_ / "temp"; }

 private:
  std::filesystem::path root_;
};

}  // namespace lockleaf::fuzz
