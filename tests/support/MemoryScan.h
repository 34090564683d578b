// Finds a text in the writable memory of a process (the test's own, or another one by
// pid): every rw mapping of /proc/<pid>/maps is read through process_vm_readv and
// searched for the text as UTF-8 and as UTF-16LE. Tests use it to show that a secret
// left nothing behind; a tool uses it on the running editor.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::testsupport {

struct MemoryHit {
  std::uintptr_t address = 0;
  bool utf16 = false;
  std::string mapping;  // the mapping's name from the maps file ("[heap]", a file, or empty)
};

struct MemoryScanResult {
  std::vector<MemoryHit> hits;
  std::uint64_t bytesRead = 0;  // so a caller can tell a scan that read nothing
};

// The needle is UTF-8 and at least two bytes long. Its own bytes are never reported
// (the caller may hold it in writable memory), nor the scanner's buffers.
MemoryScanResult ScanMemory(pid_t pid, std::string_view utf8Needle);
MemoryScanResult ScanOwnMemory(std::string_view utf8Needle);

// UTF-16LE bytes of a UTF-8 text (no validation beyond what the tests need).
std::u16string Utf16(std::string_view utf8);

}  // namespace lockleaf::testsupport
