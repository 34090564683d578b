// Looks for a text in every writable mapping of the test process: what a lock must
// leave no plain copy of. Needles are kept xor-ed, so the search never finds itself.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::ui {

inline std::vector<unsigned char> Xored(std::string_view text) {
  std::vector<unsigned char> out;
  for (const char c : text) out.push_back(static_cast<unsigned char>(c) ^ 0x5A);
  return out;
}

// Reads every writable mapping of this process and reports whether these bytes are
// anywhere in it. The needle is kept xor-ed, so the search does not find itself.
inline bool InWritableMemoryAs(const std::vector<unsigned char>& xoredNeedle) {
  std::ifstream maps("/proc/self/maps");
  const int mem = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  if (mem < 0) throw std::runtime_error("no /proc/self/mem");
  std::string line;
  std::vector<unsigned char> chunk(1 << 20);
  bool found = false;
  while (!found && std::getline(maps, line)) {
    unsigned long begin = 0, end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &begin, &end, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w' || line.find("[vvar") != std::string::npos) continue;
    const std::size_t n = xoredNeedle.size();
    for (unsigned long at = begin; at < end && !found;) {
      const std::size_t want = std::min<std::size_t>(chunk.size(), end - at);
      const ssize_t got = ::pread(mem, chunk.data(), want, static_cast<off_t>(at));
      if (got <= 0) break;
      for (std::size_t i = 0; i + n <= static_cast<std::size_t>(got) && !found; ++i) {
        std::size_t k = 0;
        while (k < n && (chunk[i + k] ^ 0x5A) == xoredNeedle[k]) ++k;
        found = k == n;
      }
      // Step back by the needle's length so a copy across two chunks is seen.
      at += static_cast<unsigned long>(got) > n ? static_cast<unsigned long>(got) - n : static_cast<unsigned long>(got);
    }
  }
  ::close(mem);
  return found;
}

// The text as bytes (UTF-8, as the stores hold it) or as Qt's strings hold it (UTF-16);
// the needle is ASCII, so its UTF-16 form is each byte followed by a zero.
inline bool InWritableMemory(const std::vector<unsigned char>& xoredNeedle) {
  std::vector<unsigned char> wide;
  for (const unsigned char c : xoredNeedle) {
    wide.push_back(c);
    wide.push_back(0x5A);  // a zero byte, xor-ed
  }
  return InWritableMemoryAs(xoredNeedle) || InWritableMemoryAs(wide);
}

}  // namespace lockleaf::ui
