// lockleaf-cli save: a type 1 (password) or type 2 (no password) message file.
#include <iostream>

#include "Commands.h"
#include "StoreSupport.h"
#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"

namespace lockleaf::cli {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: lockleaf-cli save FILE --text-file T [--attach PATH]... (--password-file F | --no-password)\n"
    "  The text file's bytes are the document text (UTF-8, CR LF line breaks).\n";

}  // namespace

std::string ReadDocumentText(const std::string& textFile) {
  try {
    return store::ReadFileBytes(textFile);
  } catch (const store::StoreError&) {
    throw CommandError("cannot read " + textFile);
  }
}

std::vector<fs::path> AttachmentPaths(ArgReader& args) {
  std::vector<fs::path> paths;
  for (const auto& a : args.Options("attach")) paths.emplace_back(a);
  return paths;
}

int RunSaveCommand(Invocation& inv) {
  ArgReader args(inv.words);
  if (args.WantsHelp()) {
    std::cout << kUsage;
    return 0;
  }
  const auto textFile = args.Option("text-file");
  const auto passwordFile = args.Option("password-file");
  const bool noPassword = args.Flag("no-password");
  const auto attachments = AttachmentPaths(args);
  const auto rest = args.Positionals();
  if (rest.size() != 1 || !textFile || passwordFile.has_value() == noPassword) throw UsageError(kUsage);

  const std::string text = ReadDocumentText(*textFile);
  SecretText password;
  if (passwordFile) password.text = ReadSecret(*passwordFile, false);
  const int type = noPassword ? store::kTypePlain : store::kTypePassword;

  PrivateWorkFolder work;
  std::vector<std::string> notices;
  try {
    const bool hasAttachments = store::ZipAttachments(attachments, work.Path());
    pubkey::OsRandom random;
    notices = store::SaveMessageFile(rest[0], type, text, hasAttachments, work.Path(),
                                     store::MessageSecrets{password.text, nullptr}, random);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
  for (const auto& n : notices) std::cerr << "lockleaf-cli: notice: " << n << '\n';
  return 0;
}

}  // namespace lockleaf::cli
