// lockleaf-cli: the command-line front end of Lockleaf on the same layers as the editor.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "CliSupport.h"
#include "CommandLine.h"
#include "Commands.h"
#include "crypto/CoreDumps.h"
#include "store/DataLocation.h"
#include "store/WorkFolder.h"

namespace lc = lockleaf::cli;

namespace {

// Starts the program: it chooses the data folder, parses the command line, prepares the folder and
// passes the remaining words to the handler found in this table. Each row joins a command name,
// its help line and its function, so a new command needs only a row here to be found and listed.
// Handlers return their exit status or throw, and main turns exceptions into a message on standard
// error and a status of 1 or 2.
constexpr auto kGroups = std::to_array<lc::CommandGroup>({
    {"digest", "digest sha512 [--file F | TEXT] | digest md5 FILE", lc::RunDigestCommand},
    {"text", "text encrypt|decrypt --pass-phrase-file F   (standard input to standard output)", lc::RunTextCommand},
    {"file", "file encrypt|decrypt --pass-phrase-file F SOURCE TARGET", lc::RunFileCommand},
    {"key", "key generate --bits N   (prints the new pair as JSON; nothing is stored)", lc::RunKeyCommand},
    {"rsa", "rsa encrypt|decrypt --keysize N --modulus HEX (--exponent HEX | --private-file F) [--oaep]", lc::RunRsaCommand},
    {"open", "open FILE [--password-file F] [--program-password-file F] [--extract-to DIR] [--json]", lc::RunOpenCommand},
    {"save", "save FILE --text-file T [--from-encoding E] [--attach PATH]... (--password-file F | --no-password)", lc::RunSaveCommand},
    {"send", "send --text-file T [--attach PATH]... --program-password-file F (--to NICKNAME... | --all) [--out-dir DIR]", lc::RunSendCommand},
    {"store", "store check|show|passwd|set-username|generate-key|export-key ... --program-password-file F", lc::RunStoreCommand},
    {"friends", "friends import FILE... [--replace] | list [--json] | remove NICKNAME... | export NICKNAME... --out-dir DIR", lc::RunFriendsCommand},
    {"pubkey", "pubkey show FILE [--json]", lc::RunPubkeyCommand},
});

void PrintHelp(const std::filesystem::path& dataDir) {
  std::cout << "Usage: lockleaf-cli [--data-dir DIR] COMMAND ...\n\n"
               "Secrets are never taken from the command line: options ending in -file name a file\n"
               "whose content (less a byte order mark and one trailing line break) is the secret;\n"
               "- is standard input.\n"
               "Exit status: 0 success, 1 failure, 2 usage error.\n\n"
               "Commands (each has --help):\n";
  // The list comes from the same table that dispatches, so help and the accepted commands stay in
  // step.
  for (const auto& g : kGroups) std::cout << "  " << g.summary << '\n';
  std::cout << "\nOptions:\n  --data-dir DIR   folder of settings.ini and settingsrsa.bin\n"
               "  --help           this text\n";
  lc::PrintDataFolderRule(std::cout, dataDir);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes first, before any password or key can be in memory, so that a later crash does not write
  // secrets to a core file.
  lockleaf::crypto::DisableCoreDumps();
  std::vector<std::string> args(argv + 1, argv + argc);
  lc::Invocation inv;
  const auto location = lockleaf::store::ChooseDataLocation(
      lockleaf::store::LocationEnvironment::FromProcess(lockleaf::store::RunningExecutableDir()));
  // The default location; --data-dir replaces it below, once the line has been parsed.
  inv.dataDir = location.dataDir;
  // Remembered separately because a folder named by the user and one chosen by default are
  // prepared by different functions.
  bool dataDirGiven = false;
  try {
    // Works on the raw words, so it has its say before parsing and before any command runs.
    lc::RefuseSecretsOnCommandLine(args);
    const auto line = lc::ParseCommandLine(args);
    if (line.dataDir) {
      inv.dataDir = *line.dataDir;
      dataDirGiven = true;
    }
    // Answered before the cleanup and the folder preparation below, so asking for help does
    // neither. The folder shown already reflects --data-dir.
    if (line.help) {
      PrintHelp(inv.dataDir);
      return 0;
    }
    // Work folders of runs that died (their lock is free) go before anything else.
    lockleaf::store::RemoveStaleWorkFolders(lockleaf::store::WorkFolder::DefaultParent());
    const std::string& name = line.command;
    if (dataDirGiven)
      lc::PrepareGivenDataFolder(inv.dataDir, lockleaf::store::RunningExecutableDir());
    else
      lc::PrepareDataFolder(location);
    // The handler receives only the words after the command name and parses its own options from
    // them.
    inv.words = line.words;
    // Names must match exactly; abbreviations fall through to the error below.
    for (const auto& g : kGroups)
      if (name == g.name) return g.run(inv);
    throw lc::UsageError("unknown command " + name + "; see lockleaf-cli --help");
  } catch (const lc::UsageError& e) {
    // UsageError is caught ahead of the general handler, so that bad arguments end with 2, while
    // other failures, such as a wrong program password, end with 1.
    std::cerr << "lockleaf-cli: " << e.what() << '\n';
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "lockleaf-cli: " << e.what() << '\n';
    return 1;
  }
}
