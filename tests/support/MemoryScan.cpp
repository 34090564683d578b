// See MemoryScan.h. The scanner's buffers are mappings of their own, left out of the
// scan, so the copies it reads and the UTF-16 form it searches for are never found.
#include "support/MemoryScan.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace lockleaf::testsupport {

namespace {

// The step between reads, 1 MiB. Each read may go further by the overlap worked out in ScanMemory.
constexpr std::size_t kChunk = 1 << 20;

// Half open: the address at to is already outside, as in the maps file.
struct Range {
  std::uintptr_t from;
  std::uintptr_t to;
  bool Holds(std::uintptr_t a) const { return a >= from && a < to; }
};

// An anonymous mapping that is wiped and unmapped at the end.
class ScratchMapping {
 public:
  // Mapped directly instead of taken from the heap, so that the buffer has an address range of its
  // own that Span can hand to the skip list.
  explicit ScratchMapping(std::size_t bytes) : bytes_(bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("memory scan: no scratch mapping");
    data_ = static_cast<unsigned char*>(p);
  }
  ~ScratchMapping() {
    // Writing through a volatile pointer keeps the compiler from dropping the wipe as stores
    // nobody reads. It has to come before munmap, after which the pages are gone.
    volatile unsigned char* v = data_;
    for (std::size_t i = 0; i < bytes_; ++i) v[i] = 0;
    munmap(data_, bytes_);
  }
  ScratchMapping(const ScratchMapping&) = delete;
  ScratchMapping& operator=(const ScratchMapping&) = delete;
  unsigned char* data() const { return data_; }
  Range Span() const {
    return {reinterpret_cast<std::uintptr_t>(data_), reinterpret_cast<std::uintptr_t>(data_) + bytes_};
  }

 private:
  std::size_t bytes_;
  unsigned char* data_;
};

struct Mapping {
  Range range;
  std::string name;
};

// Reads the list once, so the result is a snapshot: mappings made later are not in it, and listed
// ones may be gone by the time they are read. Throws when the maps file cannot be opened.
std::vector<Mapping> WritableMappings(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  if (!maps) throw std::runtime_error("memory scan: cannot read the maps of process " + std::to_string(pid));
  std::vector<Mapping> out;
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream fields(line);
    std::string span, perms, offset, device, inode, name;
    fields >> span >> perms >> offset >> device >> inode;
    // The name is the rest of the line, so a path with spaces stays whole. An anonymous mapping
    // has nothing there and leaves it empty.
    std::getline(fields >> std::ws, name);
    if (perms.size() < 2 || perms[0] != 'r' || perms[1] != 'w') continue;
    if (name == "[vvar]" || name == "[vsyscall]") continue;
    const auto dash = span.find('-');
    // The first field is two hexadecimal addresses without a prefix, such as 1000-3000 for the
    // range from 0x1000 up to 0x3000.
    out.push_back({{std::stoull(span.substr(0, dash), nullptr, 16), std::stoull(span.substr(dash + 1), nullptr, 16)},
                   name});
  }
  return out;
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
    // The bound on i stops at the end of the text when the last sequence is cut short.
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    // Values beyond one unit become a surrogate pair. U+1F511 less 0x10000 is 0xF511, whose upper
    // ten bits give D83D and lower ten DD11.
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

// Appends each match whose first byte lies outside the skip ranges. The buffer holds a copy of
// memory starting at base, so an offset in it plus base is the address in the scanned process.
void Search(const unsigned char* buffer, std::size_t length, std::uintptr_t base, const unsigned char* needle,
            std::size_t needleLength, bool utf16, const std::string& mapping, const std::vector<Range>& skip,
            std::vector<MemoryHit>& hits) {
  const unsigned char* at = buffer;
  const unsigned char* end = buffer + length;
  while (at < end) {
    const void* found = memmem(at, static_cast<std::size_t>(end - at), needle, needleLength);
    if (found == nullptr) return;
    const auto* f = static_cast<const unsigned char*>(found);
    const std::uintptr_t address = base + static_cast<std::uintptr_t>(f - buffer);
    if (std::none_of(skip.begin(), skip.end(), [&](const Range& r) { return r.Holds(address); })) {
      hits.push_back({address, utf16, mapping});
    }
    // Moves on by one byte, not by the needle's length, so overlapping matches count too: "aa" in
    // "aaaa" is found at offsets 0, 1 and 2.
    at = f + 1;
  }
}

}  // namespace

std::u16string Utf16(std::string_view utf8) {
  // Room for the worst case, since no byte of UTF-8 yields more than one unit: four bytes make a
  // pair, two or three make one unit. The string is then cut to the units written.
  std::u16string out(utf8.size() * 2, u'\0');
  out.resize(ToUtf16(utf8, out.data()));
  return out;
}

MemoryScanResult ScanMemory(pid_t pid, std::string_view utf8Needle) {
  if (utf8Needle.size() < 2) throw std::invalid_argument("memory scan: the needle is too short");
  ScratchMapping wide(utf8Needle.size() * 4 + 16);
  // Converted straight into the scratch mapping, because a std::u16string would leave a second
  // copy of the text for the scan to find.
  const std::size_t wideBytes = ToUtf16(utf8Needle, reinterpret_cast<char16_t*>(wide.data())) * 2;
  ScratchMapping chunk(kChunk + wideBytes);
  std::vector<Range> skip = {wide.Span(), chunk.Span()};
  // When the process scans itself it would come across the needle passed in, so those bytes are
  // excluded by address. Other copies of the text are still reported.
  if (pid == getpid()) {
    const auto from = reinterpret_cast<std::uintptr_t>(utf8Needle.data());
    skip.push_back({from, from + utf8Needle.size()});
  }
  // One byte less than the longer form, enough to see whole a match that starts on a chunk's last
  // byte. "key" takes 3 bytes as UTF-8 and 6 as UTF-16, so the overlap is 5.
  const std::size_t overlap = std::max(utf8Needle.size(), wideBytes) - 1;

  MemoryScanResult result;
  for (const Mapping& m : WritableMappings(pid)) {
    for (std::uintptr_t at = m.range.from; at < m.range.to; at += kChunk) {
      // The last read of a mapping stops at its end. With an overlap of 5, a mapping of 0x180000
      // bytes is read as 0x100005 bytes and then 0x80000.
      const std::size_t want = std::min<std::uintptr_t>(kChunk + overlap, m.range.to - at);
      iovec local{chunk.data(), want};
      iovec remote{reinterpret_cast<void*>(at), want};
      const ssize_t got = process_vm_readv(pid, &local, 1, &remote, 1, 0);
      if (got <= 0) continue;  // a mapping that went away or cannot be read
      // A read may return less than asked for. Searching just this length keeps bytes left from an
      // earlier chunk from being reported at the wrong address.
      const auto length = static_cast<std::size_t>(got);
      // Overlapping bytes are counted each time they are read, so the sum can exceed the size of
      // the mappings.
      result.bytesRead += length;
      Search(chunk.data(), length, at, reinterpret_cast<const unsigned char*>(utf8Needle.data()), utf8Needle.size(),
             false, m.name, skip, result.hits);
      Search(chunk.data(), length, at, wide.data(), wideBytes, true, m.name, skip, result.hits);
    }
  }
  // The overlap reads a hit near a chunk's end twice.
  std::sort(result.hits.begin(), result.hits.end(),
            [](const MemoryHit& a, const MemoryHit& b) { return std::tie(a.address, a.utf16) < std::tie(b.address, b.utf16); });
  // std::unique drops neighbours alone, hence the sort before it. The encoding is part of the
  // comparison, so the two forms stay separate hits.
  result.hits.erase(std::unique(result.hits.begin(), result.hits.end(),
                                [](const MemoryHit& a, const MemoryHit& b) {
                                  return a.address == b.address && a.utf16 == b.utf16;
                                }),
                    result.hits.end());
  return result;
}

MemoryScanResult ScanOwnMemory(std::string_view utf8Needle) { return ScanMemory(getpid(), utf8Needle); }

}  // namespace lockleaf::testsupport
