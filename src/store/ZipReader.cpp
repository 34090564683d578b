// The central directory, local headers and entry data of a ZIP archive, read
// with positioned reads in bounded pieces.
#include "store/ZipReader.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "store/WorkFile.h"

namespace lockleaf::store {
namespace {

// Finds the end record in the tail of the file, follows a ZIP64 locator where the plain values
// call for one, and turns the central directory into a list of entries. ReadZipEntryData then
// takes one entry, finds its data through the local header and hands the plain bytes to a sink,
// counting them and summing the CRC on the way. The directory's start, kept as dataEnd, is the
// bound that headers and data must stay below. Errors come back as text, and an empty string means
// success.
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kLocator64Signature = 0x07064b50;
constexpr std::size_t kEndSize = 22;
constexpr std::size_t kLocator64Size = 20;
constexpr std::size_t kEnd64Size = 56;
constexpr std::size_t kCentralSize = 46;
constexpr std::size_t kLocalSize = 30;
constexpr std::size_t kMaxComment = 0xFFFF;
constexpr std::size_t kInChunk = 256 * 1024;
constexpr std::size_t kOutChunk = 1 << 20;

// The casts to uint8_t keep a byte above 0x7F from spreading its sign over the result. The bytes
// 50 4B give 0x4B50 on a host of either byte order.
std::uint16_t U16(const char* p) {
  return static_cast<std::uint16_t>(std::uint8_t(p[0]) | std::uint8_t(p[1]) << 8);
}
std::uint32_t U32(const char* p) { return std::uint32_t(U16(p)) | std::uint32_t(U16(p + 2)) << 16; }
std::uint64_t U64(const char* p) { return std::uint64_t(U32(p)) | std::uint64_t(U32(p + 4)) << 32; }

std::uint64_t FileSize(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && st.st_size > 0 ? std::uint64_t(st.st_size) : 0;
}

bool ReadExactly(int fd, std::uint64_t offset, char* into, std::size_t size) {
  return ReadFullAt(fd, offset, {into, size}) == static_cast<long long>(size);
}

// Sequential reads of one region of the file through a small buffer.
class RegionReader {
 public:
  RegionReader(int fd, std::uint64_t offset, std::uint64_t size) : fd_(fd), at_(offset), left_(size) {}

  // Refills as often as needed, so a name may straddle two chunks. A size of 0 succeeds even at
  // the region's end; on false, into may be partly filled.
  bool Read(char* into, std::size_t size) {
    while (size > 0) {
      if (pos_ == filled_ && !Refill()) return false;
      const std::size_t take = std::min(size, filled_ - pos_);
      std::copy_n(buffer_.get() + pos_, take, into);
      pos_ += take;
      into += take;
      size -= take;
    }
    return true;
  }
  bool Skip(std::size_t size) {
    while (size > 0) {
      if (pos_ == filled_ && !Refill()) return false;
      const std::size_t take = std::min(size, filled_ - pos_);
      pos_ += take;
      size -= take;
    }
    return true;
  }
  // at_ is already past the whole buffer, so the unread part is taken off again. For a region of
  // 200 bytes at 1000, one refill puts at_ at 1200; after a 46-byte header 154 bytes are unread
  // and the position is 1046.
  std::uint64_t Position() const { return at_ - (filled_ - pos_); }
  bool AtEnd() const { return pos_ == filled_ && left_ == 0; }

 private:
  // Overwrites the buffer, so it may run only when that is used up. The cap by left_ keeps bytes
  // after the region out.
  bool Refill() {
    if (left_ == 0) return false;
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left_, kChunk));
    if (!ReadExactly(fd_, at_, buffer_.get(), want)) return false;
    at_ += want;
    left_ -= want;
    pos_ = 0;
    filled_ = want;
    return true;
  }

  static constexpr std::size_t kChunk = 64 * 1024;
  int fd_;
  std::uint64_t at_;
  std::uint64_t left_;
  std::unique_ptr<char[]> buffer_ = std::make_unique<char[]>(kChunk);
  std::size_t pos_ = 0;
  std::size_t filled_ = 0;
};

struct EndRecord {
  std::uint64_t entries = 0;
  std::uint64_t directorySize = 0;
  std::uint64_t directoryOffset = 0;
  std::uint64_t position = 0;  // of the record that gave these values
};

// The end of central directory record (and its ZIP64 form where one is
// located); the error text when there is none.
std::string FindEndRecord(int fd, std::uint64_t fileSize, EndRecord& end) {
  if (fileSize < kEndSize) return "the archive is too short to be a ZIP archive";
  // A comment's length has 16 bits, so the record starts within the last 22 + 65535 = 65557 bytes.
  const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndSize + kMaxComment));
  const std::uint64_t tailStart = fileSize - tail;
  std::string bytes(tail, '\0');
  if (!ReadExactly(fd, tailStart, bytes.data(), tail)) return "the archive cannot be read";
  // The last record whose comment fits in the file: a comment may itself
  // hold the signature, a later record never does.
  std::size_t at = tail - kEndSize + 1;
  // The loop steps back before it looks: for a 100-byte file at starts as 79, and 78 is tried
  // first, the last place where 22 bytes fit.
  for (;;) {
    if (at == 0) return "the end of its central directory is missing";
    --at;
    if (U32(&bytes[at]) == kEndSignature && at + kEndSize + U16(&bytes[at + 20]) <= tail) break;
  }
  const char* r = &bytes[at];
  if (U16(r + 4) != 0 || U16(r + 6) != 0 || U16(r + 8) != U16(r + 10))
    return "the archive spans several disks";
  end = {U16(r + 10), U32(r + 12), U32(r + 16), tailStart + at};
  // All ones in a field say that the ZIP64 record has the value. A plain archive of exactly 65535
  // entries looks the same, so a missing locator below is no error.
  const bool wide = U16(r + 10) == 0xFFFF || U32(r + 12) == 0xFFFFFFFFu || U32(r + 16) == 0xFFFFFFFFu;
  if (!wide || end.position < kLocator64Size) return {};
  char locator[kLocator64Size];
  if (!ReadExactly(fd, end.position - kLocator64Size, locator, sizeof locator)) return "the archive cannot be read";
  if (U32(locator) != kLocator64Signature) return {};  // the values are meant literally
  const std::uint64_t at64 = U64(locator + 8);
  char record[kEnd64Size];
  if (at64 > end.position - kLocator64Size || end.position - kLocator64Size - at64 < kEnd64Size ||
      !ReadExactly(fd, at64, record, sizeof record) || U32(record) != kEnd64Signature)
    return "the ZIP64 end of its central directory is broken";
  if (U32(record + 16) != 0 || U32(record + 20) != 0 || U64(record + 24) != U64(record + 32))
    return "the archive spans several disks";
  // position moves to the wide record too, so ReadZipDirectory requires the directory to end
  // before this one, not just before the plain one.
  end = {U64(record + 32), U64(record + 40), U64(record + 48), at64};
  return {};
}

// Replaces the 32-bit fields that are all ones by the ZIP64 extra field's values.
bool ApplyZip64Extra(std::string_view extra, ZipEntry& e, bool& needed) {
  // The ZIP64 field holds only the values whose 32-bit field is all ones, in the order size,
  // compressed size, offset. With size and offset all ones and a compressed size of 1000, its
  // first 8 bytes are the size and the next 8 the offset.
  const bool wideSize = e.size == 0xFFFFFFFFu, wideCompressed = e.compressedSize == 0xFFFFFFFFu,
             wideOffset = e.localHeaderOffset == 0xFFFFFFFFu;
  needed = wideSize || wideCompressed || wideOffset;
  if (!needed) return true;
  while (extra.size() >= 4) {
    const std::uint16_t id = U16(extra.data()), length = U16(extra.data() + 2);
    if (extra.size() - 4 < length) return false;
    std::string_view field = extra.substr(4, length);
    extra.remove_prefix(4 + std::size_t(length));
    if (id != 0x0001) continue;
    auto take = [&field](std::uint64_t& value) {
      if (field.size() < 8) return false;
      value = U64(field.data());
      field.remove_prefix(8);
      return true;
    };
    return (!wideSize || take(e.size)) && (!wideCompressed || take(e.compressedSize)) &&
           (!wideOffset || take(e.localHeaderOffset));
  }
  return false;
}

}  // namespace

bool ZipEntry::Folder() const {
  // The name decides first. For a Unix host (3 in the high byte) the mode sits in the upper 16
  // bits: 0x41ED0000 gives 040755, a folder. The MS-DOS bit counts only for other hosts.
  if (!name.empty() && name.back() == '/') return true;
  if ((madeBy >> 8) == 3) return ((externalAttributes >> 16) & S_IFMT) == S_IFDIR;
  return (externalAttributes & 0x10u) != 0;  // the MS-DOS folder attribute
}

unsigned ZipEntry::UnixType() const {
  return (madeBy >> 8) == 3 ? ((externalAttributes >> 16) & S_IFMT) : 0u;
}

// An error at an entry clears the list, so a caller gets the whole directory or an error, not a
// part of it. An archive that counts no entries reads as an empty list.
ZipDirectory ReadZipDirectory(int fd) {
  ZipDirectory dir;
  const std::uint64_t fileSize = FileSize(fd);
  EndRecord end;
  dir.error = FindEndRecord(fd, fileSize, end);
  if (!dir.error.empty()) return dir;
  if (end.directoryOffset > end.position || end.position - end.directoryOffset < end.directorySize) {
    dir.error = "its central directory lies outside the archive";
    return dir;
  }
  // An entry takes at least 46 bytes, so a directory of 460 bytes can count 10 at most. Without
  // this a wrong count could ask reserve for a huge list.
  if (end.entries > end.directorySize / kCentralSize) {
    dir.error = "its central directory is shorter than the entries it counts";
    return dir;
  }
  dir.dataEnd = end.directoryOffset;
  // The count is bounded by the directory's size above; sized once, the
  // list of many entries never holds two copies while it grows.
  dir.entries.reserve(static_cast<std::size_t>(end.entries));
  RegionReader in(fd, end.directoryOffset, end.directorySize);
  for (std::uint64_t i = 0; i < end.entries; ++i) {
    ZipEntry e;
    // Taken before the header is read; MarkZipNameUtf8 writes the flags at this offset + 8.
    e.centralHeaderOffset = in.Position();
    char h[kCentralSize];
    if (!in.Read(h, sizeof h) || U32(h) != kCentralSignature) {
      dir.error = "its central directory is broken at entry " + std::to_string(i + 1);
      dir.entries.clear();
      return dir;
    }
    e.madeBy = U16(h + 4);
    e.flags = U16(h + 8);
    e.method = U16(h + 10);
    e.crc = U32(h + 16);
    e.compressedSize = U32(h + 20);
    e.size = U32(h + 24);
    e.externalAttributes = U32(h + 38);
    e.localHeaderOffset = U32(h + 42);
    const std::size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
    e.name.resize(nameLength);
    std::string extra(extraLength, '\0');
    bool needed = false;
    if (!in.Read(e.name.data(), nameLength) || !in.Read(extra.data(), extraLength) || !in.Skip(commentLength) ||
        !ApplyZip64Extra(extra, e, needed)) {
      dir.error = "its central directory is broken at entry " + std::to_string(i + 1);
      dir.entries.clear();
      return dir;
    }
    dir.entries.push_back(std::move(e));
  }
  if (!in.AtEnd()) {
    dir.error = "its central directory holds more than the entries it counts";
    dir.entries.clear();
  }
  return dir;
}

char* ZipReadScratch::Input() {
  if (!input_) input_ = std::make_unique_for_overwrite<char[]>(kInChunk);
  return input_.get();
}

char* ZipReadScratch::Output() {
  if (!output_) output_ = std::make_unique_for_overwrite<char[]>(kOutChunk);
  return output_.get();
}

void ZipReadScratch::InflaterEnd::operator()(z_stream_s* z) const {
  // inflateEnd frees zlib's own state through the struct, so the delete has to come second.
  inflateEnd(z);
  delete z;
}

z_stream_s* ZipReadScratch::Inflater() {
  if (inflater_) {
    if (inflateReset(inflater_.get()) != Z_OK) return nullptr;
  } else {
    auto z = std::make_unique<z_stream_s>();
    // Negative window bits mean raw deflate without a zlib header, as ZIP stores it. inflater_
    // takes the stream only after this succeeds, so InflaterEnd does not run on one that was not
    // set up.
    if (inflateInit2(z.get(), -MAX_WBITS) != Z_OK) return nullptr;
    inflater_.reset(z.release());
  }
  // What the last entry left unread is not this entry's input.
  inflater_->next_in = nullptr;
  inflater_->avail_in = 0;
  return inflater_.get();
}

std::string ReadZipEntryData(int fd, const ZipDirectory& directory, const ZipEntry& entry, const ZipDataSink& sink) {
  ZipReadScratch scratch;
  return ReadZipEntryData(fd, directory, entry, sink, scratch);
}

// Sizes, method and CRC come from the central directory's entry, not from the local header. The
// sink gets its pieces before the final size and CRC checks, so what it received counts only once
// the result is empty. A piece points into scratch and is overwritten later, so the sink must copy
// what it keeps and must not read another entry with the same scratch.
std::string ReadZipEntryData(int fd, const ZipDirectory& directory, const ZipEntry& entry, const ZipDataSink& sink,
                             ZipReadScratch& scratch) {
  char h[kLocalSize];
  if (entry.localHeaderOffset >= directory.dataEnd || directory.dataEnd - entry.localHeaderOffset < kLocalSize ||
      !ReadExactly(fd, entry.localHeaderOffset, h, sizeof h) || U32(h) != kLocalSignature)
    return "its local header is missing or broken";
  // The local header has name and extra lengths of its own, which may differ from the central
  // ones. A header at 0 with a 5-byte name and 28 extra bytes puts the data at 30 + 5 + 28 = 63.
  const std::uint64_t dataStart = entry.localHeaderOffset + kLocalSize + U16(h + 26) + U16(h + 28);
  if (dataStart > directory.dataEnd || directory.dataEnd - dataStart < entry.compressedSize)
    return "its data runs past the end of the archive";
  if (entry.Encrypted()) return "it is encrypted";
  if (entry.method != 0 && entry.method != 8)
    return "its compression method " + std::to_string(entry.method) + " is not supported";
  if (entry.method == 0 && entry.compressedSize != entry.size) return "its stored size and its size differ";

  char* const input = scratch.Input();
  std::uint64_t offset = dataStart, left = entry.compressedSize, produced = 0;
  uLong crc = crc32(0L, Z_NULL, 0);
  auto hand = [&](const char* bytes, std::size_t size) -> std::string {
    // produced stays at or below entry.size, so the subtraction cannot wrap. With 10 bytes
    // declared and 8 handed over, a piece of 3 is refused before the sink sees it.
    if (size > entry.size - produced) return "it holds more than its header declares";
    produced += size;
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(size));
    return sink({bytes, size});
  };
  auto readInput = [&](std::size_t& got) {
    // Data of 600 KiB comes in pieces of 256, 256 and 88 KiB.
    got = static_cast<std::size_t>(std::min<std::uint64_t>(left, kInChunk));
    if (!ReadExactly(fd, offset, input, got)) return false;
    offset += got;
    left -= got;
    return true;
  };

  if (entry.method == 0) {
    while (left > 0) {
      std::size_t got = 0;
      if (!readInput(got)) return "its data cannot be read";
      if (auto error = hand(input, got); !error.empty()) return error;
    }
  } else {
    z_stream_s* const inflater = scratch.Inflater();
    if (!inflater) return "there is no memory to inflate it";
    z_stream& z = *inflater;
    char* const output = scratch.Output();
    bool ended = false;
    while (!ended) {
      if (z.avail_in == 0) {
        if (left == 0) return "its deflated data ends early";
        std::size_t got = 0;
        if (!readInput(got)) return "its data cannot be read";
        z.next_in = reinterpret_cast<Bytef*>(input);
        z.avail_in = static_cast<uInt>(got);
      }
      // The whole output buffer is offered again in each round, as hand has already passed on the
      // last bytes. If avail_out ends at 1048000, 576 bytes came out.
      z.next_out = reinterpret_cast<Bytef*>(output);
      z.avail_out = static_cast<uInt>(kOutChunk);
      const int r = inflate(&z, Z_NO_FLUSH);
      // No progress with input left is as broken as a data error.
      if ((r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) || (r == Z_BUF_ERROR && z.avail_in > 0))
        return "its deflated data is damaged";
      ended = r == Z_STREAM_END;
      const std::size_t out = kOutChunk - z.avail_out;
      if (out > 0)
        if (auto error = hand(output, out); !error.empty()) return error;
    }
  }
  // Only a deflated entry can fail here; a stored one had its two sizes compared above.
  if (produced != entry.size) return "it holds less than its header declares";
  if (crc != entry.crc) return "its data fails its CRC check";
  return {};
}

// The local header is read and its signature checked before anything is written, so an offset that
// misses it changes nothing. Each header keeps its other bits: flags 0x0002 become 0x0802, stored
// as 02 08. The flags in entry itself stay as they were.
bool MarkZipNameUtf8(int fd, const ZipEntry& entry) {
  const std::uint16_t flags = entry.flags | 0x800u;
  const char bytes[2] = {static_cast<char>(flags & 0xFF), static_cast<char>(flags >> 8)};
  char local[kLocalSize];
  if (!ReadExactly(fd, entry.localHeaderOffset, local, sizeof local) || U32(local) != kLocalSignature) return false;
  const char localBytes[2] = {static_cast<char>(U16(local + 6) | 0x800u),
                              static_cast<char>((U16(local + 6) | 0x800u) >> 8)};
  return ::pwrite(fd, bytes, 2, static_cast<off_t>(entry.centralHeaderOffset + 8)) == 2 &&
         ::pwrite(fd, localBytes, 2, static_cast<off_t>(entry.localHeaderOffset + 6)) == 2;
}

}  // namespace lockleaf::store
