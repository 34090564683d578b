// lockleaf-cli friends: import, list, remove, export the friends of the key store.
#include <algorithm>
#include "Commands.h"
#include "Json.h"
#include "StoreSupport.h"
#include "store/FileNames.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"

namespace lockleaf::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: lockleaf-cli friends import FILE... --program-password-file F\n"
    "       lockleaf-cli friends list [--json] --program-password-file F\n"
    "       lockleaf-cli friends remove NICKNAME... --program-password-file F\n"
    "       lockleaf-cli friends export NICKNAME... --out-dir DIR --program-password-file F\n";

int Import(Invocation& inv, ArgReader& args) {
  SecretText password(TakeProgramPassword(args));
  const auto files = args.Positionals();
  if (files.empty()) throw UsageError(kUsage);
  auto image = UnlockKeyStore(inv.dataDir, password.text);
  // All or nothing: a file that yields no row leaves the store unchanged.
  std::vector<store::FriendRow> rows;
  for (const auto& f : files) {
    auto row = store::ImportPublicKey(f);
    if (!row) throw CommandError("no friend could be imported from " + f);
    rows.push_back(std::move(*row));
  }
  image.friends.insert(image.friends.end(), rows.begin(), rows.end());
  SaveUnlockedKeyStore(inv.dataDir, password.text, image);
  return 0;
}

int List(Invocation& inv, ArgReader& args) {
  const bool json = args.Flag("json");
  SecretText password(TakeProgramPassword(args));
  if (!args.Positionals().empty()) throw UsageError(kUsage);
  const auto image = UnlockKeyStore(inv.dataDir, password.text);
  if (json) {
    WriteStdout(JsonObject().Raw("friends", FriendsJson(image.friends)).Str() + "\n");
    return 0;
  }
  std::string out;
  for (const auto& row : image.friends) out += FriendLine(row);
  WriteStdout(out);
  return 0;
}

int Remove(Invocation& inv, ArgReader& args) {
  SecretText password(TakeProgramPassword(args));
  const auto nicknames = args.Positionals();
  if (nicknames.empty()) throw UsageError(kUsage);
  auto image = UnlockKeyStore(inv.dataDir, password.text);
  RowsOf(image.friends, nicknames);  // an unknown nickname changes nothing
  std::erase_if(image.friends, [&](const store::FriendRow& r) {
    return std::find(nicknames.begin(), nicknames.end(), r.nickname) != nicknames.end();
  });
  SaveUnlockedKeyStore(inv.dataDir, password.text, image);
  return 0;
}

int Export(Invocation& inv, ArgReader& args) {
  const auto outDir = args.Option("out-dir");
  SecretText password(TakeProgramPassword(args));
  const auto nicknames = args.Positionals();
  if (nicknames.empty() || !outDir) throw UsageError(kUsage);
  const auto image = UnlockKeyStore(inv.dataDir, password.text);
  const auto rows = RowsOf(image.friends, nicknames);
  const fs::path folder = fs::absolute(*outDir);
  for (const auto& row : rows) {
    const auto path = store::NewExportedKeyPath(folder, row.nickname);
    try {
      store::ExportPublicKey(path, row.nickname, row.publicKey, row.keyLength, row.modulus);
    } catch (const store::StoreError& e) {
      throw CommandError(path.string() + ": " + e.what());
    }
    WriteStdout(path.lexically_normal().string() + "\n");
  }
  return 0;
}

}  // namespace

int RunFriendsCommand(Invocation& inv) {
  return RunSubcommand(inv, "friends", kUsage,
                       {{"import", Import},
                        {"list", List},
                        {"remove", Remove},
                        {"export", Export}});
}

}  // namespace lockleaf::cli
