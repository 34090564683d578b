// lockleaf-cli save: a type 1 (password) or type 2 (no password) message file.
#include "Commands.h"
#include "DocumentText.h"
#include "StoreSupport.h"
#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"
#include "store/WorkFolder.h"

namespace lockleaf::cli {
namespace {

// Writes one message file from a text file, optional attachments and an optional password.
// RunSaveCommand settles the arguments first, then reads the text and the password, then checks
// the target folder, and only after that creates a work folder and saves. A StoreError from the
// last stage is turned into a CommandError for main to report.
constexpr const char* kUsage =
    "usage: lockleaf-cli save FILE --text-file T [--from-encoding E] [--attach PATH]...\n"
    "                         (--password-file F | --no-password)\n"
    "  The text file's bytes are the document text (UTF-8, CR LF line breaks). A text that\n"
    "  is not UTF-8 is refused unless --from-encoding names its encoding (latin1 or\n"
    "  windows-1252): it is then converted to UTF-8. The password is taken as typed.\n";

}  // namespace

int RunSaveCommand(Invocation& inv) {
  if (PrintHelpIfAsked(inv, kUsage)) return 0;
  ArgReader args(inv.words);
  const auto textFile = args.Option("text-file");
  const auto fromEncoding = args.Option("from-encoding");
  const auto passwordFile = args.Option("password-file");
  const bool noPassword = args.Flag("no-password");
  const auto attachments = AttachmentPaths(args);
  const auto rest = args.Positionals();
  // Exactly one of the two password options must be present: the comparison is true, and refused,
  // both when neither is given (false == false) and when both are (true == true).
  if (rest.size() != 1 || !textFile || passwordFile.has_value() == noPassword) throw UsageError(kUsage);

  std::vector<std::string> notices;
  const std::string text = ReadUtf8DocumentText(*textFile, fromEncoding, notices);
  // Printed before the password is read, so the notices about the text appear even if a later step
  // fails.
  PrintNotices(notices);
  SecretText password;
  if (passwordFile) password.text = ReadSecret(*passwordFile, false);
  if (passwordFile && password.text.empty())
    throw CommandError("the password file is empty: an empty message password is not accepted; nothing was saved");
  const int type = noPassword ? store::kTypePlain : store::kTypePassword;

  const std::filesystem::path target = rest[0];
  // A bare name such as "note" has no parent path, so "." is checked instead; "out/note" checks
  // "out".
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  std::error_code ec;
  // With the error_code overload, a folder that cannot be examined gives false instead of throwing
  // a filesystem error.
  if (!std::filesystem::is_directory(folder, ec)) throw CommandError("the folder " + folder.string() + " does not exist");

  try {
    // Created inside the try so that its own StoreError is translated too, and kept alive until
    // the save has returned.
    store::WorkFolder work;
    pubkey::OsRandom random;
    notices = store::SaveMessageFileWithAttachments(target, type, text, attachments, work,
                                                    store::MessageSecrets{password.text, nullptr}, random);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
  PrintNotices(notices);
  return 0;
}

}  // namespace lockleaf::cli
