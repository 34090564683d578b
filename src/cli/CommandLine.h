// The global part of lockleaf-cli's command line: the options before the
// command, the command's name and the words left for it. No input or output,
// so that it can be tested and fuzzed on its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lockleaf::cli {

struct CommandLine {
  bool help = false;                   // --help or -h before the command: nothing else is read
  std::optional<std::string> dataDir;  // --data-dir DIR
  std::string command;
  std::vector<std::string> words;      // everything after the command's name
};

// args: the program's arguments without its own name. Throws UsageError for a
// --data-dir without value or when no command is given.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

}  // namespace lockleaf::cli
