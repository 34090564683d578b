// lockleaf-cli open: a message file of any type to standard output or JSON,
// its attachments optionally copied out.
#include <set>

#include "Commands.h"
#include "Json.h"
#include "StoreSupport.h"
#include "store/MessageFile.h"
#include "store/FileNames.h"
#include "store/StoreError.h"

namespace lockleaf::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: lockleaf-cli open FILE [--password-file F] [--program-password-file F] [--extract-to DIR] [--json]\n"
    "  Type 1 needs the message password, type 0 the program password (the key store's own key opens it).\n";

// Moves the extracted files out of the work folder; a repeated name leaves the last one's file.
void MoveAttachments(const std::vector<store::ExtractedAttachment>& items, const fs::path& dir) {
  std::set<fs::path> done;
  for (const auto& item : items) {
    if (!done.insert(item.path).second) continue;
    std::error_code ec;
    auto target = store::MakeArchiveEntryPlace(dir, item.name, ec);
    if (!target) continue;
    fs::rename(item.path, *target, ec);
    if (ec) {
      ec.clear();
      fs::copy_file(item.path, *target, fs::copy_options::overwrite_existing, ec);
      if (ec) throw CommandError("cannot write " + target->string());
    }
  }
}

}  // namespace

int RunOpenCommand(Invocation& inv) {
  if (PrintHelpIfAsked(inv, kUsage)) return 0;
  ArgReader args(inv.words);
  const auto passwordFile = args.Option("password-file");
  const auto programPasswordFile = args.Option("program-password-file");
  const auto extractTo = args.Option("extract-to");
  const bool json = args.Flag("json");
  const auto rest = args.Positionals();
  if (rest.size() != 1) throw UsageError(kUsage);
  const fs::path file = rest[0];

  int type = 0;
  try {
    type = store::ReadMessageType(file);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }

  store::LoadedMessage message;
  message.type = type;
  if (type >= store::kTypeSent && type <= store::kTypePlain) {
    SecretText password;
    store::KeyStoreImage keys;
    store::OwnPrivateKey own;
    if (type == store::kTypePassword) {
      if (!passwordFile) throw CommandError("a type 1 message needs the message password: give --password-file");
      password.text = ReadSecret(*passwordFile, false);
    } else if (type == store::kTypeSent) {
      if (!programPasswordFile)
        throw CommandError("a type 0 message needs the program password: give --program-password-file");
      SecretText programPassword(ReadSecret(*programPasswordFile, false));
      keys = UnlockKeyStore(inv.dataDir, programPassword.text);
      own = {keys.keySize.value_or(0), keys.myModulus, keys.myPrivateKey};
    }

    // With --extract-to the work folder lies in DIR, so the attachments move there without a copy.
    fs::path parent;
    if (extractTo) {
      std::error_code ec;
      fs::create_directories(*extractTo, ec);
      if (!fs::is_directory(*extractTo)) throw CommandError("cannot create " + *extractTo);
      parent = *extractTo;
    }
    PrivateWorkFolder work(parent);
    store::LoadOptions options{password.text, type == store::kTypeSent ? &own : nullptr, json};
    try {
      message = store::LoadMessageFile(file, work.Path(), options);
    } catch (const store::StoreError& e) {
      throw CommandError(e.what());
    }
    if (extractTo) MoveAttachments(message.attachments, *extractTo);
  }

  if (json) {
    std::vector<std::string> attachments, notices;
    for (const auto& a : message.attachments)
      attachments.push_back(JsonObject()
                                .Text("name", a.name)
                                .Number("size", static_cast<long long>(a.size))
                                .Text("sha256", a.sha256)
                                .Str());
    for (const auto& n : message.notices) notices.push_back(JsonString(n));
    WriteStdout(JsonObject()
                    .Number("type", message.type)
                    .Text("text", message.text)
                    .Raw("attachments", JsonArray(attachments))
                    .Raw("notices", JsonArray(notices))
                    .Str() +
                "\n");
  } else {
    WriteStdout(RepairUtf8(message.text));
    PrintNotices(message.notices);
  }
  if (!message.error.empty()) throw CommandError(message.error);
  if (!message.archiveError.empty()) throw CommandError(message.archiveError);
  return 0;
}

}  // namespace lockleaf::cli
