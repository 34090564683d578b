// Shared helpers of the store tests: scratch folders, file snapshots, fixture paths.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "LockleafConfig.h"
#include "MiniJson.h"

namespace lockleaf::testing {

// A fresh folder removed when the test ends.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path DataDir() { return std::filesystem::path(config::TestDataDir); }
const Json& Manifest();
const Json& ManifestEntry(const std::string& file);

std::string ReadAll(const std::filesystem::path& file);
void WriteAll(const std::filesystem::path& file, std::string_view bytes);
std::string Sha256Hex(std::string_view bytes);

// Every file below a folder with its content, to prove that nothing changed.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);

// The text of the first element of that name in an XML file (tests only).
std::string ElementText(const std::string& xml, const std::string& name);

}  // namespace lockleaf::testing
