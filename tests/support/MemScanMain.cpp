// lockleaf-memscan PID NEEDLES-FILE: reports where each line of the file (UTF-8) appears
// in the writable memory of the process, as UTF-8 or UTF-16LE. The needles are named by
// their line number only, so the report can be shared. Exit status: 0 nothing found,
// 1 something found, 2 the scan could not run.
#include <sys/types.h>

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "support/MemoryScan.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s PID NEEDLES-FILE\n", argv[0]);
    return 2;
  }
  try {
    const pid_t pid = static_cast<pid_t>(std::stol(argv[1]));
    std::ifstream file(argv[2]);
    if (!file) {
      std::fprintf(stderr, "cannot read %s\n", argv[2]);
      return 2;
    }
    std::vector<std::string> needles;
    for (std::string line; std::getline(file, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() >= 2) needles.push_back(line);
    }
    bool found = false;
    for (std::size_t i = 0; i < needles.size(); ++i) {
      const lockleaf::testsupport::MemoryScanResult r = lockleaf::testsupport::ScanMemory(pid, needles[i]);
      if (r.bytesRead == 0) {
        std::fprintf(stderr, "nothing of process %d could be read (permissions?)\n", static_cast<int>(pid));
        return 2;
      }
      std::printf("needle %zu: %zu hit(s) in %llu bytes read\n", i + 1, r.hits.size(),
                  static_cast<unsigned long long>(r.bytesRead));
      for (const auto& hit : r.hits) {
        std::printf("  0x%llx %s %s\n", static_cast<unsigned long long>(hit.address), hit.utf16 ? "UTF-16LE" : "UTF-8",
                    hit.mapping.empty() ? "(anonymous)" : hit.mapping.c_str());
      }
      found = found || !r.hits.empty();
    }
    return found ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
}
