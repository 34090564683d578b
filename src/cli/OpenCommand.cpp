// lockleaf-cli open: a message file of any type to standard output or JSON,
// its attachments optionally copied out.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "Commands.h"
#include "Json.h"
#include "StoreSupport.h"
#include "TerminalText.h"
#include "crypto/Base64.h"
#include "store/MessageFile.h"
#include "store/PasswordForms.h"
#include "store/StoreError.h"
#include "store/WorkFolder.h"

namespace lockleaf::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: lockleaf-cli open FILE [--password-file F] [--program-password-file F] [--extract-to DIR] [--json]\n"
    "  Type 1 needs the message password, type 0 the program password (the key store's own key opens it).\n"
    "  The text is printed byte for byte; a text that is not UTF-8 comes with a notice\n"
    "  (with --json: its bytes as text_base64 beside the repaired text).\n"
    "  No file is replaced: a taken name becomes \"name (2).ext\". An entry that is not extracted is named\n"
    "  on standard error and makes the exit status 1.\n";

// Makes the folder and the missing ones above it, owner-only: what is
// extracted there is not for other users until its owner says so.
void MakeOwnerOnlyFolders(const fs::path& folder, std::error_code& ec) {
  ec.clear();
  fs::path at;
  for (const auto& part : folder.lexically_normal()) {
    at /= part;
    if (part.empty() || part == "/" || part == "." || part == "..") continue;
    if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
      ec.assign(errno, std::generic_category());
      return;
    }
  }
}

std::string EntryJson(const store::ArchiveEntryOutcome& e, const fs::path& folder) {
  JsonObject o;
  o.Text("name", e.name);
  if (e.problem.empty())
    o.Text("file", e.PathIn(folder).string());
  else
    o.Raw("file", "null").Text("reason", e.problem);
  if (e.folder) o.Raw("folder", "true");
  return o.Str();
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
    // The load parses the whole file and reports any damage past the Type;
    // a second whole parse here would double the time of a large message.
    type = store::ReadMessageType(file, store::TypeProbe::kFirstBytes);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }

  store::LoadedMessage message;
  message.type = type;
  fs::path folder;  // the entries' places are relative to it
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

    // The attachments go straight into DIR; without it into the work folder,
    // which goes with everything in it at the end.
    if (extractTo) {
      std::error_code ec;
      MakeOwnerOnlyFolders(*extractTo, ec);
      if (!fs::is_directory(*extractTo))
        throw CommandError("cannot create the folder " + *extractTo + (ec ? ": " + ec.message() : std::string()));
    }
    try {
      store::WorkFolder work;
      if (extractTo) {
        folder = *extractTo;
      } else {
        folder = work.Path() / "attachments";
        fs::create_directory(folder);
      }
      // The password as typed first, then its other normal forms: a wrong
      // password changes nothing in the folder, so the next form starts clean.
      const auto forms = store::PasswordCandidates(password.text);
      for (std::size_t i = 0;; ++i) {
        store::LoadOptions options{forms[i], type == store::kTypeSent ? &own : nullptr, json};
        options.work = &work;
        try {
          message = store::LoadMessageFile(file, folder, options);
          break;
        } catch (const store::WrongPasswordError&) {
          if (i + 1 == forms.size()) throw;
        }
      }
    } catch (const store::WrongPasswordError&) {
      throw CommandError("wrong password");
    } catch (const store::StoreError& e) {
      throw CommandError(e.what());
    } catch (const fs::filesystem_error& e) {
      throw CommandError(std::string(store::kFileIoError) + ": " + e.what());
    }
  }

  // A text in another encoding, written by another program, is shown as it
  // is stored; under a password it may also be what a wrong one gives.
  const bool textIsUtf8 = !message.textNotUtf8;
  if (!textIsUtf8) {
    const std::string cause = type == store::kTypePlain ? "" : " (another encoding, or a wrong password)";
    message.notices.insert(message.notices.begin(),
                           "the text is not UTF-8" + cause +
                               (json ? ": text shows it repaired, text_base64 holds its bytes"
                                     : "; it is printed byte for byte as stored"));
  }
  if (json) {
    // Written in pieces: the listing of a message with many attachments is
    // never held whole beside the entries it lists.
    std::string out;
    auto flush = [&out](bool always) {
      if (always || out.size() >= (std::size_t(64) << 10)) {
        WriteStdout(out);
        out.clear();
      }
    };
    JsonObject head;
    head.Number("type", message.type).Text("text", message.text);
    if (!textIsUtf8) head.Text("text_base64", crypto::Base64Encode(message.text));
    out = head.Str();
    out.pop_back();  // the object goes on with the lists
    out += ", \"attachments\": [";
    for (std::size_t i = 0; i < message.attachments.size(); ++i) {
      const auto& a = message.attachments[i];
      if (i) out += ", ";
      out += JsonObject()
                 .Text("name", a.name)
                 .Text("file", a.path.string())
                 .Number("size", static_cast<long long>(a.size))
                 .Text("sha256", a.sha256)
                 .Str();
      flush(false);
    }
    out += "], \"entries\": [";
    for (std::size_t i = 0; i < message.archiveEntries.size(); ++i) {
      if (i) out += ", ";
      out += EntryJson(message.archiveEntries[i], folder);
      flush(false);
    }
    std::vector<std::string> notices;
    for (const auto& n : message.notices) notices.push_back(JsonString(n));
    out += "], \"notices\": " + JsonArray(notices) + "}\n";
    flush(true);
  } else {
    WriteStdout(message.text);
  }
  PrintNotices(message.notices);
  // The archive's errors may name its entries: names from the file.
  if (!message.error.empty()) throw CommandError(Printable(message.error));
  if (!message.archiveError.empty()) throw CommandError(Printable(message.archiveError));
  std::size_t missing = 0;
  for (const auto& e : message.archiveEntries) missing += e.problem.empty() ? 0 : 1;
  if (missing > 0)
    throw CommandError(std::to_string(missing) + " of " + std::to_string(message.archiveEntries.size()) +
                       " archive entries could not be extracted");
  return 0;
}

}  // namespace lockleaf::cli
