// The ZIP records, as ZipRecords.h says.
#include "store/ZipRecords.h"

#include <sys/stat.h>

#include <algorithm>
#include <string_view>

namespace lockleaf::store {
namespace {

// Builds the records around the entry data of a ZIP archive as little-endian bytes. An entry is
// its LocalHeader, its data and its DataDescriptor; CentralRecord appends to a string that can
// gather the whole directory, and EndRecords closes the archive. Only the entry count has a ZIP64
// form here, so sizes and offsets have to fit in 32 bits.
constexpr std::uint64_t kPlainEntryLimit = 0xFFFF;  // entries without ZIP64 end records
// Each field has a 4-byte head: 4 + 5 for the time, 4 + 11 for the owner. PutExtras must write
// exactly this much, as the headers state the length beforehand.
constexpr std::uint16_t kExtrasSize = 9 + 15;
static_assert(kCentralSize == 46 + kExtrasSize);

void Put16(std::string& out, std::uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Put64(std::string& out, std::uint64_t v) {
  Put32(out, static_cast<std::uint32_t>(v));
  Put32(out, static_cast<std::uint32_t>(v >> 32));
}

bool IsAscii(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

void PutExtras(std::string& out, const ZipEntryHead& h) {
  Put16(out, 0x5455);  // extended timestamp: the modification time
  Put16(out, 5);
  out.push_back(1);
  Put32(out, h.mtime);
  Put16(out, 0x7875);  // Unix owner: uid and gid 0, four bytes each
  Put16(out, 11);
  out.push_back(1);
  out.push_back(4);
  Put32(out, 0);
  out.push_back(4);
  Put32(out, 0);
}

// Bit 3 (0x0008) announces the data descriptor, for stored entries too; 0x0800 marks a name with
// bytes outside ASCII as UTF-8.
std::uint16_t Flags(const ZipEntryHead& h) { return IsAscii(h.name) ? 0x0008 : 0x0808; }
std::uint16_t Needed(const ZipEntryHead& h) { return h.deflate ? 20 : 10; }

}  // namespace

std::optional<std::uint32_t> DosTime(std::time_t t) {
  std::tm tm {};
  if (::localtime_r(&t, &tm) == nullptr) return std::nullopt;
  // The year has 7 bits counted from 1980, so 80 to 207 become 0 to 127.
  if (tm.tm_year < 80 || tm.tm_year > 207) return std::nullopt;
  const std::uint32_t date = std::uint32_t(tm.tm_year - 80) << 9 | std::uint32_t(tm.tm_mon + 1) << 5 |
                             std::uint32_t(tm.tm_mday);
  const std::uint32_t time = std::uint32_t(tm.tm_hour) << 11 | std::uint32_t(tm.tm_min) << 5 |
                             std::uint32_t(tm.tm_sec / 2);
  // Written low half first, the time precedes the date as the headers need. A tm_year of 124,
  // tm_mon 2, tm_mday 15 at 13:45:30 gives 0x586F6DAF.
  return date << 16 | time;
}

std::string LocalHeader(const ZipEntryHead& h) {
  std::string out;
  Put32(out, 0x04034b50);
  Put16(out, Needed(h));
  Put16(out, Flags(h));
  Put16(out, h.deflate ? 8 : 0);
  Put32(out, h.dosTime);
  Put32(out, 0);  // the CRC follows the data
  // The deflated size is not known yet and follows in the descriptor; a stored entry's equals its
  // size.
  Put32(out, h.deflate ? 0 : static_cast<std::uint32_t>(h.size));
  Put32(out, static_cast<std::uint32_t>(h.size));
  Put16(out, static_cast<std::uint32_t>(h.name.size()));
  Put16(out, kExtrasSize);
  out += h.name;
  PutExtras(out, h);
  return out;
}

void CentralRecord(std::string& out, const ZipEntryHead& h, std::uint32_t crc, std::uint64_t compressed,
                   std::uint64_t offset) {
  Put32(out, 0x02014b50);
  Put16(out, 0x0300 | Needed(h));  // made on Unix
  Put16(out, Needed(h));
  Put16(out, Flags(h));
  Put16(out, h.deflate ? 8 : 0);
  Put32(out, h.dosTime);
  Put32(out, crc);
  Put32(out, static_cast<std::uint32_t>(compressed));
  Put32(out, static_cast<std::uint32_t>(h.size));
  Put16(out, static_cast<std::uint32_t>(h.name.size()));
  Put16(out, kExtrasSize);
  Put16(out, 0);  // comment
  Put16(out, 0);  // disk
  Put16(out, 0);  // internal attributes
  Put32(out, std::uint32_t(S_IFREG | 0644) << 16);
  Put32(out, static_cast<std::uint32_t>(offset));
  out += h.name;
  PutExtras(out, h);
}

std::string DataDescriptor(std::uint32_t crc, std::uint64_t compressed, std::uint64_t size) {
  std::string out;
  Put32(out, 0x08074b50);
  Put32(out, crc);
  Put32(out, static_cast<std::uint32_t>(compressed));
  Put32(out, static_cast<std::uint32_t>(size));
  return out;
}

std::string EndRecords(std::uint64_t entries, std::uint64_t directoryOffset, std::uint64_t directorySize) {
  std::string out;
  if (entries > kPlainEntryLimit) {
    // The ZIP64 record follows the directory directly, so the locator's offset holds only if these
    // bytes are written right there. Its length field of 44 leaves out the first 12 of its 56
    // bytes.
    const std::uint64_t end64 = directoryOffset + directorySize;
    Put32(out, 0x06064b50);
    Put64(out, 44);
    Put16(out, 45);
    Put16(out, 45);
    Put32(out, 0);
    Put32(out, 0);
    Put64(out, entries);
    Put64(out, entries);
    Put64(out, directorySize);
    Put64(out, directoryOffset);
    Put32(out, 0x07064b50);
    Put32(out, 0);
    Put64(out, end64);
    Put32(out, 1);
  }
  // 70000 entries are written as 65535 here, which sends a reader to the ZIP64 record.
  const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(entries, kPlainEntryLimit));
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, count);
  Put16(out, count);
  Put32(out, static_cast<std::uint32_t>(directorySize));
  Put32(out, static_cast<std::uint32_t>(directoryOffset));
  Put16(out, 0);
  return out;
}


}  // namespace lockleaf::store
