// A ZIP writer for tests that puts down exactly the bytes asked for: names
// as raw bytes, the UTF-8 flag, Unix file types, stored or deflated data and
// a CRC that may be wrong on purpose. No library sits between the test and
// the archive it builds.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lockleaf::testing {

struct ZipItem {
  std::string name;  // raw bytes
  std::string data;
  bool utf8Flag = false;
  unsigned unixMode = 0100644;  // S_IFLNK | 0777 for a link (data: its target)
  bool deflate = false;
  std::uint32_t crcXor = 0;     // non-zero: the stored CRC is off by these bits
  std::string trailing = {};    // bytes after the data, inside the entry's stored size
};

inline void PutLe(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

inline std::string Deflated(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// zip64: sizes and offsets only in the ZIP64 extra field and end records, as
// a writer does for archives past 4 GiB.
inline std::string BuildZip(const std::vector<ZipItem>& items, bool zip64 = false) {
  std::string out, central;
  for (const auto& item : items) {
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(item.data.data()),
                                         static_cast<uInt>(item.data.size()))) ^ item.crcXor;
    const std::string body = (item.deflate ? Deflated(item.data) : item.data) + item.trailing;
    const std::uint16_t flags = item.utf8Flag ? 0x800 : 0;
    const std::uint16_t method = item.deflate ? 8 : 0;
    const std::size_t offset = out.size();
    PutLe(out, 0x04034b50, 4);
    PutLe(out, 20, 2);
    PutLe(out, flags, 2);
    PutLe(out, method, 2);
    PutLe(out, 0, 4);  // time and date
    PutLe(out, crc, 4);
    PutLe(out, body.size(), 4);
    PutLe(out, item.data.size(), 4);
    PutLe(out, item.name.size(), 2);
    PutLe(out, 0, 2);
    out += item.name;
    out += body;

    PutLe(central, 0x02014b50, 4);
    PutLe(central, 0x0314, 2);  // made by Unix
    PutLe(central, 20, 2);
    PutLe(central, flags, 2);
    PutLe(central, method, 2);
    PutLe(central, 0, 4);
    PutLe(central, crc, 4);
    const std::uint64_t wide = 0xFFFFFFFFu;
    PutLe(central, zip64 ? wide : body.size(), 4);
    PutLe(central, zip64 ? wide : item.data.size(), 4);
    PutLe(central, item.name.size(), 2);
    PutLe(central, zip64 ? 28 : 0, 2);  // extra
    PutLe(central, 0, 2);  // comment
    PutLe(central, 0, 2);  // disk
    PutLe(central, 0, 2);  // internal attributes
    PutLe(central, std::uint64_t(item.unixMode) << 16, 4);
    PutLe(central, zip64 ? wide : offset, 4);
    central += item.name;
    if (zip64) {
      PutLe(central, 0x0001, 2);
      PutLe(central, 24, 2);
      PutLe(central, item.data.size(), 8);
      PutLe(central, body.size(), 8);
      PutLe(central, offset, 8);
    }
  }
  const std::size_t directoryOffset = out.size();
  out += central;
  if (zip64) {
    const std::size_t end64 = out.size();
    PutLe(out, 0x06064b50, 4);
    PutLe(out, 44, 8);
    PutLe(out, 0x0314, 2);
    PutLe(out, 45, 2);
    PutLe(out, 0, 8);  // disks
    PutLe(out, items.size(), 8);
    PutLe(out, items.size(), 8);
    PutLe(out, central.size(), 8);
    PutLe(out, directoryOffset, 8);
    PutLe(out, 0x07064b50, 4);
    PutLe(out, 0, 4);
    PutLe(out, end64, 8);
    PutLe(out, 1, 4);
  }
  PutLe(out, 0x06054b50, 4);
  PutLe(out, 0, 4);
  PutLe(out, zip64 ? 0xFFFF : items.size(), 2);
  PutLe(out, zip64 ? 0xFFFF : items.size(), 2);
  PutLe(out, zip64 ? 0xFFFFFFFFu : central.size(), 4);
  PutLe(out, zip64 ? 0xFFFFFFFFu : directoryOffset, 4);
  PutLe(out, 0, 2);
  return out;
}

}  // namespace lockleaf::testing
