// The global options of lockleaf-cli.
#include "CommandLine.h"

#include <cstddef>

#include "CliSupport.h"

namespace lockleaf::cli {

// Reads options from the left and stops at the first word that is neither --data-dir nor a help
// option; that word becomes the command, whatever it looks like.
CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  std::size_t i = 0;
  for (; i < args.size(); ++i) {
    if (args[i] == "--data-dir") {
      if (i + 1 >= args.size()) throw UsageError("--data-dir needs a value");
      line.dataDir = args[++i];
    } else if (args[i] == "--help" || args[i] == "-h") {
      line.help = true;
      return line;
    } else {
      break;
    }
  }
  if (i >= args.size()) throw UsageError("no command given; see lockleaf-cli --help");
  line.command = args[i];
  // For --data-dir d text encrypt, i is 2 here, so words holds just encrypt.
  line.words.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
  return line;
}

}  // namespace lockleaf::cli
