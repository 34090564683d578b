// Runs a program as a separate process and captures what it writes.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::testsupport {

struct ProcessResult {
  int status;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// How the program sees its standard input: programs may read a regular file
// and a pipe differently (size known up front or not), so tests choose.
enum class StdinAs { kFile, kPipe };

// Runs the program with the arguments as given (no shell) and the input as
// its standard input.
ProcessResult RunProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                         std::string_view input = {}, StdinAs stdinAs = StdinAs::kFile);

// The soft and hard core file size limits of a running process as /proc shows
// them ("0 0" when core files are off); empty when the process is gone.
std::string CoreLimits(long pid);

}  // namespace lockleaf::testsupport
