// Reading a ZIP archive from a file descriptor without converting anything:
// the central directory with every name exactly as its bytes are stored, and
// one entry's data streamed in pieces with its size and CRC-32 checked.
// Names are never normalised, re-encoded or split at backslashes here; what
// a name means for the file system is the extractor's business.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct z_stream_s;

namespace lockleaf::store {

struct ZipEntry {
  std::string name;  // the stored bytes
  std::uint16_t madeBy = 0;  // the host system in the high byte
  std::uint16_t flags = 0;   // general purpose bits
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t externalAttributes = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localHeaderOffset = 0;
  std::uint64_t centralHeaderOffset = 0;

  bool Encrypted() const { return (flags & 1u) != 0; }
  bool Utf8Flag() const { return (flags & 0x800u) != 0; }
  bool Folder() const;  // the name ends in "/", or the attributes say folder
  // The Unix file type of the entry, when a Unix host wrote it; 0 otherwise.
  unsigned UnixType() const;
};

struct ZipDirectory {
  std::vector<ZipEntry> entries;  // in directory order
  std::uint64_t dataEnd = 0;      // entry data lies before this offset
  std::string error;              // why the directory is unusable; empty when it reads whole
};

// The central directory of the archive open on fd. It must be found, lie
// inside the file, hold exactly the entries its end record counts and end
// exactly where the end record says; anything else is an error.
ZipDirectory ReadZipDirectory(int fd);

// Receives the entry's plain bytes in order; returns an error text to stop.
using ZipDataSink = std::function<std::string(std::span<const char>)>;

// The buffers and inflater of one reader, kept from entry to entry: many
// small entries then cost no allocation each.
class ZipReadScratch {
 public:
  char* Input();
  char* Output();
  // A raw inflater ready for a new stream; null when there is no memory.
  z_stream_s* Inflater();

 private:
  struct InflaterEnd {
    void operator()(z_stream_s* z) const;
  };
  std::unique_ptr<char[]> input_, output_;
  std::unique_ptr<z_stream_s, InflaterEnd> inflater_;
};

// Streams the entry's plain data to sink. Returns the error text (the sink's
// or what is wrong with the entry: a broken local header, data outside the
// archive, an unknown method, more or fewer bytes than declared, a failed
// CRC), empty on success.
std::string ReadZipEntryData(int fd, const ZipDirectory& directory, const ZipEntry& entry, const ZipDataSink& sink);
std::string ReadZipEntryData(int fd, const ZipDirectory& directory, const ZipEntry& entry, const ZipDataSink& sink,
                             ZipReadScratch& scratch);

// Sets the "name is UTF-8" bit in the local and central headers of the entry.
bool MarkZipNameUtf8(int fd, const ZipEntry& entry);

}  // namespace lockleaf::store
