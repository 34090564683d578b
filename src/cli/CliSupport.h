// Shared plumbing of lockleaf-cli: argument reading, secrets from files,
// standard streams as bytes, and the two failure kinds that decide the exit status.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/SecureString.h"
#include "store/DataLocation.h"

namespace lockleaf::cli {

// Exit status 2: the command line itself is wrong.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Exit status 1: the command was understood but failed.
struct CommandError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What every command receives: the global options and its own words.
struct Invocation {
  std::filesystem::path dataDir;     // where settings.ini and settingsrsa.bin live
  std::vector<std::string> words;    // the command's words after its name(s)
};

// Walks a command's words: options by name, the rest as positional arguments.
// Options take their value as the next word; "--" ends the options.
class ArgReader {
 public:
  explicit ArgReader(std::vector<std::string> words);

  // Removes "--name VALUE" and returns VALUE; UsageError when the value is missing.
  std::optional<std::string> Option(std::string_view name);
  // Removes every "--name VALUE" occurrence, in order.
  std::vector<std::string> Options(std::string_view name);
  // Removes "--name" and reports whether it was there.
  bool Flag(std::string_view name);
  // The remaining words; UsageError if an unknown "--option" is among them.
  std::vector<std::string> Positionals();
  bool WantsHelp() const;

 private:
  std::vector<std::string> words_;
};

// Prints usage for --help or -h among the command's words; true when it did,
// and the command then ends with status 0.
bool PrintHelpIfAsked(const Invocation& inv, std::string_view usage);

// One subcommand of a group whose first word picks it, e.g. "store show".
struct Subcommand {
  std::string_view name;
  int (*run)(Invocation& inv, ArgReader& args);  // args: the words after the subcommand's name
};
// Prints usage for help (status 0) or for no words at all (status 2); runs
// the subcommand the first word names, UsageError for an unknown one.
int RunSubcommand(Invocation& inv, std::string_view group, std::string_view usage,
                  std::initializer_list<Subcommand> subcommands);

// UsageError, without repeating the value, when any word before "--" is an
// option that gives a secret inline (--password X, --pass-phrase=X, --key X...):
// whatever is typed on a command line lands in shell histories and in the
// process list, so secrets only come from files (options ending in -file).
void RefuseSecretsOnCommandLine(const std::vector<std::string>& words);

// Reads a secret from a file (or "-" for standard input), less a UTF-8 byte
// order mark at its start and one trailing LF, CR LF or CR.
// stdinBusy: standard input already carries the command's data.
crypto::SecureString ReadSecret(const std::string& source, bool stdinBusy);
std::string ReadAllStdin();
void WriteStdout(std::string_view bytes);
bool StderrIsTerminal();
// Each notice on standard error, one a line, with control characters escaped.
void PrintNotices(const std::vector<std::string>& notices);

// The per-user data folder's first-use set-up; a failure is a notice, and the commands
// that need the store then fail on their own.
void PrepareDataFolder(const store::DataLocation& location);
// The same for a folder given with --data-dir: made owner-only when missing, with a copy
// of the installed initial key store (beside an executable in executableDir).
void PrepareGivenDataFolder(const std::filesystem::path& dataDir, const std::filesystem::path& executableDir);
// The help text's paragraph on where the data files live, ending with the folder in use.
void PrintDataFolderRule(std::ostream& out, const std::filesystem::path& dataDir);

// A secret read for a command, in secret memory.
struct SecretText {
  crypto::SecureString text;
  SecretText() = default;
  explicit SecretText(crypto::SecureString t) : text(std::move(t)) {}
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
};

}  // namespace lockleaf::cli
