// The command groups of lockleaf-cli. Each group parses its own words and
// returns the exit status; failures are thrown as UsageError or CommandError.
#pragma once

#include <string>

#include "CliSupport.h"

namespace lockleaf::cli {

struct CommandGroup {
  const char* name;     // first word of the command line after the global options
  const char* summary;  // one line for the program's --help
  int (*run)(Invocation& inv);
};

// digest, text, file
int RunDigestCommand(Invocation& inv);
int RunTextCommand(Invocation& inv);
int RunFileCommand(Invocation& inv);

// key generate, rsa encrypt|decrypt
int RunKeyCommand(Invocation& inv);
int RunRsaCommand(Invocation& inv);

// open, save, send, store, friends, pubkey (message files and the key store)
int RunOpenCommand(Invocation& inv);
int RunSaveCommand(Invocation& inv);
int RunSendCommand(Invocation& inv);
int RunStoreCommand(Invocation& inv);
int RunFriendsCommand(Invocation& inv);
int RunPubkeyCommand(Invocation& inv);

}  // namespace lockleaf::cli
