// Safe file names from nicknames; names of sent messages and exported keys.
#include "store/FileNames.h"

#include <cstdio>
#include <ctime>
#include <thread>

#include "store/NameRules.h"

namespace lockleaf::store {
namespace {

constexpr size_t kMaxNameBytes = 120;

bool IsReserved(unsigned char c) {
  return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' ||
         c == '<' || c == '>' || c == '|';
}

}  // namespace

std::string SafeFileName(std::string_view nickname) {
  std::string out;
  out.reserve(nickname.size());
  // A direction override would show "gpj.exe" as "exe.jpg".
  for (unsigned char c : WithoutHiddenControls(nickname)) out += IsReserved(c) ? '_' : static_cast<char>(c);
  if (out.size() > kMaxNameBytes) {
    size_t cut = kMaxNameBytes;
    // Do not split a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  // Leading dots would hide the file or climb out of the folder; trailing dots
  // and blanks are dropped by some file systems.
  size_t start = 0;
  while (start < out.size() && (out[start] == '.' || out[start] == ' ')) ++start;
  size_t end = out.size();
  while (end > start && (out[end - 1] == '.' || out[end - 1] == ' ')) --end;
  out.resize(end);
  out.erase(0, start);
  if (out.empty()) out.assign(1, '_');
  return out;
}

std::string FileTimeStamp(std::chrono::system_clock::time_point when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  long millis = static_cast<long>(ms % 1000);
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d-%02d-%02d.%03ld", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
  return buf;
}

std::filesystem::path SentMessagePath(const std::filesystem::path& folder, std::string_view nickname,
                                      std::chrono::system_clock::time_point when) {
  std::string name = "Message-to-";
  name.append(SafeFileName(nickname)).append("[").append(FileTimeStamp(when)).append("].xml");
  return folder / name;
}

std::filesystem::path ExportedKeyPath(const std::filesystem::path& folder, std::string_view nickname,
                                      std::chrono::system_clock::time_point when) {
  std::string name = SafeFileName(nickname);
  name.append("[").append(FileTimeStamp(when)).append("].PublicKey");
  return folder / name;
}

namespace {

template <typename MakePath>
std::filesystem::path FreshPath(MakePath make) {
  for (;;) {
    auto path = make(std::chrono::system_clock::now());
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

std::filesystem::path NewSentMessagePath(const std::filesystem::path& folder, std::string_view nickname) {
  return FreshPath([&](auto when) { return SentMessagePath(folder, nickname, when); });
}

std::filesystem::path NewExportedKeyPath(const std::filesystem::path& folder, std::string_view nickname) {
  return FreshPath([&](auto when) { return ExportedKeyPath(folder, nickname, when); });
}

namespace {

// True when every existing component of rel below folder is a real folder
// (not a link), so that writing there stays inside folder.
bool PathStaysInside(const std::filesystem::path& folder, const std::filesystem::path& rel) {
  std::filesystem::path at = folder;
  auto it = rel.begin();
  auto last = std::prev(rel.end());
  for (; it != rel.end(); ++it) {
    at /= *it;
    std::error_code ec;
    auto st = std::filesystem::symlink_status(at, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) return false;
    if (!std::filesystem::exists(st)) continue;
    if (std::filesystem::is_symlink(st)) return false;
    if (it != last && !std::filesystem::is_directory(st)) return false;
    if (it == last && !std::filesystem::is_regular_file(st)) return false;
  }
  return true;
}

// The entry name as a relative path inside the folder, or empty when unsafe.
std::filesystem::path SafeRelativePath(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.back() == '/') return {};
  std::filesystem::path rel;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string_view::npos) slash = name.size();
    std::string_view part = name.substr(start, slash - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") rel /= std::string(part);
    start = slash + 1;
  }
  return rel;
}

}  // namespace

std::optional<std::filesystem::path> ArchiveEntryPath(const std::filesystem::path& folder,
                                                      std::string_view entryName) {
  const auto rel = SafeRelativePath(entryName);
  if (rel.empty() || !PathStaysInside(folder, rel)) return std::nullopt;
  return folder / rel;
}

std::optional<std::filesystem::path> MakeArchiveEntryPlace(const std::filesystem::path& folder,
                                                           std::string_view entryName, std::error_code& ec) {
  ec.clear();
  auto target = ArchiveEntryPath(folder, entryName);
  if (!target) return std::nullopt;
  if (target->parent_path() != folder) std::filesystem::create_directories(target->parent_path(), ec);
  if (!ArchiveEntryPath(folder, entryName)) return std::nullopt;
  return target;
}

}  // namespace lockleaf::store
