// The ZIP records of the attachment archive, byte for byte as the sequential
// libarchive writer lays them: the local header with the extended timestamp
// and Unix owner fields, the data descriptor, the central record, and the end
// records (with the ZIP64 ones past 65,535 entries). Written by hand so that
// entries can be deflated apart and still make the same archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace lockleaf::store {

// What the local header, the descriptor and the central record share.
struct ZipEntryHead {
  std::string name;
  bool deflate = false;
  std::uint64_t size = 0;
  std::uint32_t dosTime = 0;
  std::uint32_t mtime = 0;
};

// A central record's size without its name.
inline constexpr std::size_t kCentralSize = 46 + 9 + 15;

// MS-DOS date and time in local time; nothing for the years it cannot hold
// (the sequential writer clamps those, which is left to it).
std::optional<std::uint32_t> DosTime(std::time_t t);

std::string LocalHeader(const ZipEntryHead& h);
std::string DataDescriptor(std::uint32_t crc, std::uint64_t compressed, std::uint64_t size);
void CentralRecord(std::string& out, const ZipEntryHead& h, std::uint32_t crc, std::uint64_t compressed,
                   std::uint64_t offset);
std::string EndRecords(std::uint64_t entries, std::uint64_t directoryOffset, std::uint64_t directorySize);

}  // namespace lockleaf::store
