// Fuzz target: extracting an attachment archive whose digest matched, that is
// the ZIP reader on its own. Every entry is accounted for: extracted to a
// file of its own inside the work folder with the size reported, or named in
// a notice with the reason; no temporary file stays and nothing lands
// anywhere else.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

#include "FuzzChecks.h"
#include "FuzzRoom.h"
#include "FuzzScratch.h"
#include "store/MessageArchive.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lockleaf::fuzz::RequireRoomForExtraction("fuzz_zip_archive");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  static lockleaf::fuzz::Scratch scratch;
  const auto archive = scratch.Input("attachment.zip", {reinterpret_cast<const char*>(data), size});
  std::set<fs::path> paths;
  try {
    struct Fd {
      int fd;
      ~Fd() { if (fd >= 0) ::close(fd); }
    } in{::open(archive.c_str(), O_RDONLY | O_CLOEXEC)};
    const auto result =
        lockleaf::store::ExtractAttachmentArchive(in.fd, scratch.Temp(), true, lockleaf::store::kFreeSpaceReserve);
    for (const auto& a : result.extracted) {
      std::error_code ec;
      if (!lockleaf::fuzz::LiesInside(a.path, scratch.Temp()) || fs::is_symlink(a.path, ec) || a.sha256.size() != 64)
        __builtin_trap();
      // Nothing is replaced: each file is its entry's alone.
      if (!paths.insert(a.path).second || fs::file_size(a.path, ec) != a.size) __builtin_trap();
    }
    std::size_t refused = 0;
    for (const auto& e : result.entries) {
      std::error_code ec;
      if (e.problem.empty() ? !fs::exists(e.PathIn(scratch.Temp()), ec) : !e.relative.empty()) __builtin_trap();
      refused += e.problem.empty() ? 0 : 1;
    }
    if (result.notices.size() < (refused > 0 ? 1u : 0u) || result.notices.size() > refused) __builtin_trap();
  } catch (const lockleaf::store::StoreError&) {
  }
  for (const auto& e : fs::directory_iterator(scratch.Root())) {
    const auto name = e.path().filename();
    if (name != "attachment.zip" && name != "temp") __builtin_trap();
  }
  // Every file in the work folder is an extracted entry: no temporary file stays.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(scratch.Temp(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (!it->is_directory() && !paths.count(it->path())) __builtin_trap();
  return 0;
}
