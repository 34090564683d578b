// See MemoryScan.h. Nothing here takes memory from the heap until the scan is over: a
// secret that was freed without a wipe sits in a free heap block, and the scanner's own
// allocations would land in such blocks and hide it. The maps text, the mapping list,
// the UTF-16 form of the needle, the read buffer and the hits all live in mappings of
// their own, which the scan leaves out.
#include "support/MemoryScan.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>

namespace lockleaf::testsupport {

namespace {

constexpr std::size_t kChunk = 1 << 20;
constexpr std::size_t kMapsBytes = 16 << 20;
constexpr std::size_t kMaxMappings = 1 << 16;
constexpr std::size_t kMaxHits = 1 << 14;

struct Range {
  std::uintptr_t from;
  std::uintptr_t to;
  bool Holds(std::uintptr_t a) const { return a >= from && a < to; }
};

// An anonymous mapping, wiped and unmapped at the end.
class Scratch {
 public:
  explicit Scratch(std::size_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("memory scan: no scratch mapping");
    data_ = static_cast<unsigned char*>(p);
  }
  ~Scratch() {
    volatile unsigned char* v = data_;
    for (std::size_t i = 0; i < bytes_; ++i) v[i] = 0;
    munmap(data_, bytes_);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  unsigned char* data() const { return data_; }
  template <class T>
  T* As() const {
    return reinterpret_cast<T*>(data_);
  }
  Range Span() const {
    return {reinterpret_cast<std::uintptr_t>(data_), reinterpret_cast<std::uintptr_t>(data_) + bytes_};
  }

 private:
  std::size_t bytes_;
  unsigned char* data_;
};

struct Mapping {
  Range range;
  const char* name;  // into the maps text
  std::size_t nameLength;
};

struct RawHit {
  std::uintptr_t address;
  bool utf16;
  std::size_t mapping;
};

std::uintptr_t Hex(const char*& p, const char* end) {
  std::uintptr_t v = 0;
  for (; p < end; ++p) {
    const char c = *p;
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0) break;
    v = v * 16 + static_cast<std::uintptr_t>(d);
  }
  return v;
}

// Fills mappings with the readable and writable mappings; returns how many.
std::size_t WritableMappings(pid_t pid, Scratch& text, Mapping* mappings) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/maps", static_cast<int>(pid));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("memory scan: cannot read the maps of the process");
  std::size_t length = 0;
  for (;;) {
    const ssize_t got = read(fd, text.data() + length, kMapsBytes - 1 - length);
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  close(fd);
  std::size_t count = 0;
  const char* p = text.As<const char>();
  const char* end = p + length;
  while (p < end && count < kMaxMappings) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (lineEnd == nullptr) lineEnd = end;
    const char* q = p;
    const std::uintptr_t from = Hex(q, lineEnd);
    ++q;  // '-'
    const std::uintptr_t to = Hex(q, lineEnd);
    ++q;  // ' '
    const bool writable = q + 1 < lineEnd && q[0] == 'r' && q[1] == 'w';
    // The name is the sixth field, after offset, device and inode.
    int field = 1;
    for (; q < lineEnd && field < 5; ++q) {
      if (*q == ' ') {
        ++field;
        while (q + 1 < lineEnd && q[1] == ' ') ++q;
      }
    }
    const char* name = q;
    while (name < lineEnd && *name == ' ') ++name;
    const auto nameLength = static_cast<std::size_t>(lineEnd - name);
    const std::string_view n(name, nameLength);
    if (writable && n != "[vvar]" && n != "[vsyscall]") mappings[count++] = {{from, to}, name, nameLength};
    p = lineEnd + 1;
  }
  return count;
}

// Decodes UTF-8 into UTF-16 units written to out; returns the units written.
std::size_t ToUtf16(std::string_view utf8, char16_t* out) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    char32_t cp = c;
    int extra = 0;
    if (c >= 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    }
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<char16_t>(cp);
    }
  }
  return n;
}

struct Needle {
  const unsigned char* bytes;
  std::size_t length;
  bool utf16;
};

void Search(const unsigned char* buffer, std::size_t length, std::uintptr_t base, const Needle& needle,
            std::size_t mapping, const Range* skip, std::size_t skips, RawHit* hits, std::size_t& hitCount) {
  const unsigned char* at = buffer;
  const unsigned char* end = buffer + length;
  while (at < end && hitCount < kMaxHits) {
    const void* found = memmem(at, static_cast<std::size_t>(end - at), needle.bytes, needle.length);
    if (found == nullptr) return;
    const auto* f = static_cast<const unsigned char*>(found);
    const std::uintptr_t address = base + static_cast<std::uintptr_t>(f - buffer);
    if (std::none_of(skip, skip + skips, [&](const Range& r) { return r.Holds(address); })) {
      hits[hitCount++] = {address, needle.utf16, mapping};
    }
    at = f + 1;
  }
}

}  // namespace

std::u16string Utf16(std::string_view utf8) {
  std::u16string out(utf8.size() * 2, u'\0');
  out.resize(ToUtf16(utf8, out.data()));
  return out;
}

MemoryScanResult ScanMemory(pid_t pid, std::string_view utf8Needle) {
  if (utf8Needle.size() < 2) throw std::invalid_argument("memory scan: the needle is too short");
  Scratch wide(utf8Needle.size() * 4 + 16);
  const std::size_t wideBytes = ToUtf16(utf8Needle, wide.As<char16_t>()) * 2;
  Scratch chunk(kChunk + wideBytes + utf8Needle.size());
  Scratch mapsText(kMapsBytes);
  Scratch mappingList(kMaxMappings * sizeof(Mapping));
  Scratch hitList(kMaxHits * sizeof(RawHit));
  Range skip[6] = {wide.Span(), chunk.Span(), mapsText.Span(), mappingList.Span(), hitList.Span(), {0, 0}};
  std::size_t skips = 5;
  if (pid == getpid()) {
    const auto from = reinterpret_cast<std::uintptr_t>(utf8Needle.data());
    skip[skips++] = {from, from + utf8Needle.size()};
  }
  const Needle needles[2] = {{reinterpret_cast<const unsigned char*>(utf8Needle.data()), utf8Needle.size(), false},
                             {wide.data(), wideBytes, true}};
  const std::size_t overlap = std::max(utf8Needle.size(), wideBytes) - 1;

  auto* mappings = mappingList.As<Mapping>();
  auto* hits = hitList.As<RawHit>();
  std::size_t hitCount = 0;
  std::uint64_t bytesRead = 0;
  const std::size_t count = WritableMappings(pid, mapsText, mappings);
  // Where process_vm_readv is not allowed (a seccomp filter), the mem file serves.
  char memPath[64];
  std::snprintf(memPath, sizeof memPath, "/proc/%d/mem", static_cast<int>(pid));
  int memFile = -1;
  for (std::size_t m = 0; m < count; ++m) {
    const Range range = mappings[m].range;
    for (std::uintptr_t at = range.from; at < range.to; at += kChunk) {
      const std::size_t want = std::min<std::uintptr_t>(kChunk + overlap, range.to - at);
      iovec local{chunk.data(), want};
      iovec remote{reinterpret_cast<void*>(at), want};
      ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
      if (got < 0 && (errno == ENOSYS || errno == EPERM)) {
        if (memFile < 0) memFile = open(memPath, O_RDONLY | O_CLOEXEC);
        if (memFile >= 0) got = pread(memFile, chunk.data(), want, static_cast<off_t>(at));
      }
      if (got <= 0) continue;  // a mapping that went away or cannot be read
      bytesRead += static_cast<std::uint64_t>(got);
      for (const Needle& n : needles) {
        Search(chunk.data(), static_cast<std::size_t>(got), at, n, m, skip, skips, hits, hitCount);
      }
    }
  }

  if (memFile >= 0) close(memFile);

  // The scan is over: from here on the heap may be used.
  MemoryScanResult result;
  result.bytesRead = bytesRead;
  for (std::size_t i = 0; i < hitCount; ++i) {
    const Mapping& m = mappings[hits[i].mapping];
    result.hits.push_back({hits[i].address, hits[i].utf16, std::string(m.name, m.nameLength)});
  }
  // The overlap reads a hit near a chunk's end twice.
  std::sort(result.hits.begin(), result.hits.end(), [](const MemoryHit& a, const MemoryHit& b) {
    return std::tie(a.address, a.utf16) < std::tie(b.address, b.utf16);
  });
  result.hits.erase(std::unique(result.hits.begin(), result.hits.end(),
                                [](const MemoryHit& a, const MemoryHit& b) {
                                  return a.address == b.address && a.utf16 == b.utf16;
                                }),
                    result.hits.end());
  return result;
}

MemoryScanResult ScanOwnMemory(std::string_view utf8Needle) { return ScanMemory(getpid(), utf8Needle); }

}  // namespace lockleaf::testsupport
