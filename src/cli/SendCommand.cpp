// lockleaf-cli send: one type 0 message file per chosen friend, named as the
// send window names them.
#include <optional>

#include "Commands.h"
#include "DocumentText.h"
#include "StoreSupport.h"
#include "TerminalText.h"
#include "pubkey/Random.h"
#include "store/FileNames.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"
#include "store/WorkFolder.h"

namespace lockleaf::cli {
namespace {

namespace fs = std::filesystem;

// Writes one message file for each chosen friend, with the same text and one shared attachment
// archive. RunSendCommand reads the text, unlocks the key store, settles the list of friends and
// builds the archive before the first message is written; a failure in any of these ends the
// command. From then on failures are collected per friend, and paths are printed as the files are
// written.
constexpr const char* kUsage =
    "usage: lockleaf-cli send --text-file T [--from-encoding E] [--attach PATH]... --program-password-file F\n"
    "                         (--to NICKNAME... | --all) [--out-dir DIR]\n"
    "  Prints the absolute paths written, one a line. A friend that fails does not stop\n"
    "  the others; the failures are listed at the end and the exit status is then 1.\n";

}  // namespace

int RunSendCommand(Invocation& inv) {
  if (PrintHelpIfAsked(inv, kUsage)) return 0;
  ArgReader args(inv.words);
  const auto textFile = args.Option("text-file");
  const auto fromEncoding = args.Option("from-encoding");
  const auto outDir = args.Option("out-dir");
  const bool all = args.Flag("all");
  auto nicknames = args.Options("to");
  const auto attachments = AttachmentPaths(args);
  SecretText programPassword(TakeProgramPassword(args));
  const auto rest = args.Positionals();
  // Once --to is used, leftover words count as further nicknames. Without it, with --all for
  // instance, a leftover word is a usage error.
  if (!nicknames.empty()) nicknames.insert(nicknames.end(), rest.begin(), rest.end());
  else if (!rest.empty()) throw UsageError(kUsage);
  // Exactly one way of choosing friends is accepted: --all together with nicknames is refused, and
  // so is neither of them.
  if (!textFile || all == !nicknames.empty()) throw UsageError(kUsage);

  std::vector<std::string> textNotices;
  const std::string text = ReadUtf8DocumentText(*textFile, fromEncoding, textNotices);
  PrintNotices(textNotices);
  const auto image = UnlockKeyStore(inv.dataDir, programPassword.text);
  // Every nickname is checked before any file is written.
  const auto rows = all ? image.friends : RowsOf(image.friends, nicknames);
  // Reached with --all on a store without friends; RowsOf has already thrown for a nickname that
  // matches nobody.
  if (rows.empty()) throw CommandError("Please select at least one friend.");

  // Made absolute because the printed paths are promised to be absolute, even for a relative
  // --out-dir.
  const fs::path folder = fs::absolute(outDir ? fs::path(*outDir) : fs::current_path());
  pubkey::OsRandom random;
  // Optional so that construction can happen inside the try while both objects outlive it for the
  // loop below. The archive is declared after the folder and is therefore destroyed before it.
  std::optional<store::WorkFolder> work;
  std::optional<store::WorkFile> archive;
  try {
    work.emplace();
    archive = store::ZipAttachments(attachments, *work);
  } catch (const store::StoreError& e) {
    // No message has been started at this point, so the error ends the whole command; it carries
    // the first chosen friend's name.
    throw CommandError(Printable(rows.front().nickname) + ": " + e.what());
  }
  // A friend that fails does not stop the others; each failure is reported at the end.
  std::vector<std::string> written;
  std::vector<std::string> failures;
  for (const auto& row : rows) {
    try {
      const auto path = store::NewSentMessagePath(folder, row.nickname).lexically_normal();
      // One archive for every friend, unnamed: it goes with the process.
      const auto notices = store::SaveMessageFile(path, store::kTypeSent, text, archive ? &*archive : nullptr,
                                                  store::MessageSecrets{{}, &row}, random);
      PrintNotices(notices);
      written.push_back(path.string());
      WriteStdout(path.string() + "\n");
    } catch (const std::exception& e) {
      failures.push_back(Printable(row.nickname) + ": " + e.what());
    }
  }
  if (!failures.empty()) {
    // With three friends and one failure this reads "not sent to 1 of 3 friends:", the failure,
    // then "written:" and the two paths. Throwing makes the exit status 1 although some files
    // exist.
    std::string message = "not sent to " + std::to_string(failures.size()) + " of " + std::to_string(rows.size()) +
                          " friends:";
    for (const auto& f : failures) message += "\n  " + f;
    message += written.empty() ? "\nno message was written" : "\nwritten:";
    for (const auto& w : written) message += "\n  " + w;
    throw CommandError(message);
  }
  return 0;
}

}  // namespace lockleaf::cli
