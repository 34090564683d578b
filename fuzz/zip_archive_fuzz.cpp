// Fuzz target: extracting an attachment archive whose digest matched, that is
// the ZIP reader on its own. Every entry it reports lies inside the work
// folder with the size it reports, and nothing lands anywhere else.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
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
  try {
    struct Fd {
      int fd;
      ~Fd() { if (fd >= 0) ::close(fd); }
    } in{::open(archive.c_str(), O_RDONLY | O_CLOEXEC)};
    const auto result =
        lockleaf::store::ExtractAttachmentArchive(in.fd, scratch.Temp(), true, lockleaf::store::kFreeSpaceReserve);
    const auto& entries = result.extracted;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const auto& a = entries[i];
      std::error_code ec;
      if (!lockleaf::fuzz::LiesInside(a.path, scratch.Temp()) || fs::is_symlink(a.path, ec) || a.sha256.size() != 64)
        __builtin_trap();
      // A later entry of the same name replaces the file; the last one must match it.
      bool replaced = false;
      for (std::size_t j = i + 1; j < entries.size(); ++j) replaced = replaced || entries[j].path == a.path;
      if (!replaced && fs::file_size(a.path, ec) != a.size) __builtin_trap();
    }
  } catch (const lockleaf::store::StoreError&) {
  }
  for (const auto& e : fs::directory_iterator(scratch.Root())) {
    const auto name = e.path().filename();
    if (name != "attachment.zip" && name != "temp") __builtin_trap();
  }
  return 0;
}
