// Extraction writes nothing when its folder's file system would keep less than
// kFreeSpaceReserve free. A fuzz run in a folder that full never reaches the
// extraction code, loses most of its coverage and still ends without a finding,
// so the targets that extract stop before the first input and say why.
#pragma once

#include <sys/statvfs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "store/MessageFile.h"

namespace lockleaf::fuzz {

// Room for the entries themselves on top of the reserve.
inline constexpr std::uint64_t kExtractionRoom = std::uint64_t(16) << 20;
// The exit status of a run that could not reach its deep code.
inline constexpr int kUnreachableStatus = 3;

// Ends the process (status kUnreachableStatus) when the temporary folder, where the
// targets unpack, has too little room for extraction to run.
inline void RequireRoomForExtraction(const char* target) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  struct statvfs vfs {};
  if (ec || ::statvfs(folder.c_str(), &vfs) != 0) return;  // unknown: extraction does not check either
  const std::uint64_t avail = std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
  const std::uint64_t needed = store::kFreeSpaceReserve + kExtractionRoom;
  if (avail >= needed) return;
  std::fprintf(stderr,
               "%s: ERROR: the extraction code is out of reach: %s has %llu MiB free, extraction needs "
               "%llu MiB; give TMPDIR a folder with more room\n",
               target, folder.c_str(), static_cast<unsigned long long>(avail >> 20),
               static_cast<unsigned long long>(needed >> 20));
  std::exit(kUnreachableStatus);
}

}  // namespace lockleaf::fuzz
