// Fuzz target: lockleaf-cli's command line, up to the point where a command
// would start work. Input: the arguments separated by NUL bytes. Secrets given
// inline are refused, the global options are read, then the command's words
// are taken apart with the options and flags the commands ask for. Every word
// ends up in exactly one place.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "CliSupport.h"
#include "CommandLine.h"

namespace {

constexpr auto kOptions = std::to_array<std::string_view>(
    {"attach", "to", "bits", "exponent", "extract-to", "file", "new-password-file", "out-dir", "pass-phrase-file",
     "password-file", "private-file", "program-password-file", "text-file"});
constexpr auto kFlags = std::to_array<std::string_view>({"all", "json", "no-password", "oaep"});

bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto at = whole.begin();
  for (const auto& w : part) {
    at = std::find(at, whole.end(), w);
    if (at == whole.end()) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace lc = lockleaf::cli;
  std::vector<std::string> args;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t at = 0; at <= input.size();) {
    const auto end = std::min(input.find('\0', at), input.size());
    args.emplace_back(input.substr(at, end - at));
    at = end + 1;
  }

  lc::CommandLine line;
  try {
    lc::RefuseSecretsOnCommandLine(args);
    line = lc::ParseCommandLine(args);
  } catch (const lc::UsageError&) {
    return 0;
  }
  if (line.help) return 0;
  if (line.command.empty() && std::find(args.begin(), args.end(), "") == args.end()) __builtin_trap();

  lc::ArgReader reader(line.words);
  const bool help = reader.WantsHelp();
  std::size_t taken = 0;
  try {
    for (auto name : kOptions) taken += 2 * reader.Options(name).size();
    for (auto name : kFlags) taken += reader.Flag(name) ? 1 : 0;
    const auto rest = reader.Positionals();
    // At most one "--" is dropped: the one that ends the options.
    const std::size_t total = taken + rest.size();
    if (total != line.words.size() && total + 1 != line.words.size()) __builtin_trap();
    if (!IsSubsequence(rest, line.words)) __builtin_trap();
  } catch (const lc::UsageError&) {
  }
  if (help != lc::ArgReader(line.words).WantsHelp()) __builtin_trap();
  return 0;
}
