// lockleaf-cli friends: import, list, remove, export the friends of the key store.
#include <algorithm>
#include "Commands.h"
#include "Json.h"
#include "StoreSupport.h"
#include "TerminalText.h"
#include "store/FileNames.h"
#include "store/FriendImport.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"

namespace lockleaf::cli {
namespace {

namespace fs = std::filesystem;

// Reads or changes the friend rows of the key store and carries public keys between it and files.
// RunFriendsCommand hands RunSubcommand a table of handlers; each takes its options and the
// program password before the positionals, and refuses wrong usage before it opens the store.
// Import and Remove edit the image inside the callback of ChangeUnlockedKeyStore, where a throw
// abandons the change, while List and Export work on an unlocked image and save nothing back.
constexpr const char* kUsage =
    "usage: lockleaf-cli friends import FILE... [--replace] --program-password-file F\n"
    "         (--replace: a file with another key for a known nickname replaces that friend's key)\n"
    "       lockleaf-cli friends list [--json] --program-password-file F\n"
    "       lockleaf-cli friends remove NICKNAME... --program-password-file F\n"
    "       lockleaf-cli friends export NICKNAME... --out-dir DIR --program-password-file F\n";

int Import(Invocation& inv, ArgReader& args) {
  const bool replace = args.Flag("replace");
  SecretText password(TakeProgramPassword(args));
  const auto names = args.Positionals();
  if (names.empty()) throw UsageError(kUsage);
  const std::vector<fs::path> files(names.begin(), names.end());
  store::ImportReport report;
  // The files are checked against the friends as they are on disk under the
  // store's lock, so friends that another program added meanwhile stay.
  ChangeUnlockedKeyStore(inv.dataDir, password.text, [&](store::KeyStoreImage& image) {
    // The callback answers every key conflict alike: with --replace the new key is taken, without
    // it the file comes back as kKeyChangeRefused.
    report = store::ImportFriends(image.friends, files,
                                  [replace](const auto&, const auto&, auto, auto) { return replace; });
    // Nothing is written when a file is refused: the command is repeated once the
    // files are right, without rows added twice.
    std::vector<std::string> refused;
    // All files are gone through before anything is thrown, so one run names each refused file,
    // not just the first.
    for (const auto& f : report.files) {
      switch (f.outcome) {
        case store::ImportOutcome::kNotPublicKeyName:
        case store::ImportOutcome::kNotPublicKeyFile:
        case store::ImportOutcome::kNoNickname:
        case store::ImportOutcome::kBadKey:
          refused.push_back(Printable(f.file.string() + ": " + store::ImportReason(f)));
          break;
        case store::ImportOutcome::kKeyChangeRefused:
          refused.push_back(Printable(f.nickname) + " already has the key " + f.oldFingerprint + "; " +
                            Printable(f.file.string()) + " has the key " + f.newFingerprint +
                            " (--replace replaces it)");
          break;
        default:
          break;
      }
    }
    if (!refused.empty()) {
      std::string message;
      // The first line goes without a leading line break, so the message neither starts nor ends
      // with one.
      for (const auto& line : refused) message.append(message.empty() ? "" : "\n").append(line);
      throw CommandError(message);
    }
  });
  // Reached only when the change went through, so a refused import prints no report.
  std::string out;
  for (const auto& line : report.Lines()) out += Printable(line) + "\n";
  WriteStdout(out);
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
  // With no friends, out stays empty and the status is still 0.
  for (const auto& row : image.friends) out += FriendLine(row);
  WriteStdout(out);
  return 0;
}

int Remove(Invocation& inv, ArgReader& args) {
  SecretText password(TakeProgramPassword(args));
  const auto nicknames = args.Positionals();
  if (nicknames.empty()) throw UsageError(kUsage);
  ChangeUnlockedKeyStore(inv.dataDir, password.text, [&](store::KeyStoreImage& image) {
    // Called for its check alone: the rows it returns are dropped, since erase_if by itself would
    // pass over an unknown nickname silently.
    RowsOf(image.friends, nicknames);  // an unknown nickname changes nothing
    std::erase_if(image.friends, [&](const store::FriendRow& r) { return NamedIn(r, nicknames); });
  });
  return 0;
}

int Export(Invocation& inv, ArgReader& args) {
  const auto outDir = args.Option("out-dir");
  SecretText password(TakeProgramPassword(args));
  const auto nicknames = args.Positionals();
  if (nicknames.empty() || !outDir) throw UsageError(kUsage);
  const auto image = UnlockKeyStore(inv.dataDir, password.text);
  // All nicknames are looked up before the first file is written, so an unknown one leaves no
  // partial export.
  const auto rows = RowsOf(image.friends, nicknames);
  // Made absolute so that the paths printed below are absolute even for a relative --out-dir.
  const fs::path folder = fs::absolute(*outDir);
  for (const auto& row : rows) {
    const auto path = store::NewExportedKeyPath(folder, row.nickname);
    try {
      store::ExportPublicKey(path, row.nickname, row.publicKey, row.keyLength, row.modulus);
    } catch (const store::StoreError& e) {
      throw CommandError(path.string() + ": " + e.what());
    }
    // Printed file by file: if the third export fails, the first two paths are already out and
    // their files stay.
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
