// Shared helpers of the store tests.
#include "TestSupport.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "crypto/Hex.h"
#include "crypto/Sha256.h"

namespace lockleaf::testing {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::string pattern = (fs::temp_directory_path() / "lockleaf-store-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

const Json& Manifest() {
  static const Json manifest = JsonParser::Parse(ReadAll(DataDir() / "manifest.json"));
  return manifest;
}

const Json& ManifestEntry(const std::string& file) {
  for (const auto& f : Manifest()["files"].array)
    if (f["file"].Str() == file) return f;
  throw std::runtime_error("no manifest entry " + file);
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string Sha256Hex(std::string_view bytes) {
  auto d = crypto::Sha256({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  return crypto::HexLower({d.data(), d.size()});
}

std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (e.is_symlink()) files[fs::relative(e.path(), folder).string()] = "-> " + fs::read_symlink(e.path()).string();
    else if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = ReadAll(e.path());
    else if (e.is_directory()) files[fs::relative(e.path(), folder).string() + "/"] = "";
  }
  return files;
}

std::string ElementText(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const auto a = xml.find(open);
  if (a == std::string::npos) throw std::runtime_error("no element " + name);
  const auto b = xml.find(close, a);
  return xml.substr(a + open.size(), b - a - open.size());
}

}  // namespace lockleaf::testing
