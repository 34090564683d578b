// lockleaf-cli pubkey show: the friends row a .PublicKey file would add.
#include "Commands.h"
#include "Json.h"
#include "StoreSupport.h"
#include "store/PublicKeyFile.h"

namespace lockleaf::cli {
namespace {

// Reads one public key file and prints it in the same row form as the friends list, without
// opening the key store.
constexpr const char* kUsage = "usage: lockleaf-cli pubkey show FILE [--json]\n";

}  // namespace

int RunPubkeyCommand(Invocation& inv) {
  if (PrintHelpIfAsked(inv, kUsage)) return 0;
  ArgReader args(inv.words);
  const bool json = args.Flag("json");
  const auto rest = args.Positionals();
  // show itself counts as a positional, so show FILE makes two.
  if (rest.size() != 2 || rest[0] != "show") throw UsageError(kUsage);
  const auto row = store::ImportPublicKey(rest[1]);
  if (!row) throw CommandError("no friend would be imported from " + rest[1]);
  // Only the JSON form has its line break added here.
  WriteStdout(json ? FriendJson(*row) + "\n" : FriendLine(*row));
  return 0;
}

}  // namespace lockleaf::cli
