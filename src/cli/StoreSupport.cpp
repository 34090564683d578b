// Shared plumbing of the store-based commands.
#include "StoreSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "Json.h"
#include "store/FriendImport.h"
#include "store/MessageFile.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"

namespace lockleaf::cli {

namespace fs = std::filesystem;

crypto::SecureString TakeProgramPassword(ArgReader& args, bool stdinBusy) {
  auto file = args.Option("program-password-file");
  if (!file) throw UsageError("--program-password-file is needed");
  return ReadSecret(*file, stdinBusy);
}

void RequireProgramPassword(const fs::path& dataDir, std::string_view password) {
  bool ok = false;
  try {
    ok = store::CheckProgramPassword(dataDir, password);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
  if (!ok) throw CommandError("wrong program password");
}

store::KeyStoreImage UnlockKeyStore(const fs::path& dataDir, std::string_view password) {
  std::optional<store::KeyStoreImage> image;
  try {
    image = store::OpenKeyStore(dataDir, password);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
  if (!image) throw CommandError("wrong program password");
  return std::move(*image);
}

store::KeyStoreImage ChangeUnlockedKeyStore(const fs::path& dataDir, std::string_view password,
                                            const std::function<void(store::KeyStoreImage&)>& change) {
  // Checked first, so a wrong password reads as such and not as a refused save.
  RequireProgramPassword(dataDir, password);
  try {
    return store::ChangeKeyStore(dataDir, password, change);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
}

std::string FingerprintJson(std::string_view fingerprint) {
  return fingerprint.empty() ? std::string("null") : JsonString(fingerprint);
}

std::string FriendJson(const store::FriendRow& row) {
  return JsonObject()
      .Text("nickname", row.nickname)
      .Text("keylength", row.keyLength)
      .Text("public", row.publicKey)
      .Text("modulus", row.modulus)
      .Raw("fingerprint", FingerprintJson(store::RowFingerprint(row)))
      .Str();
}

std::string FriendsJson(const std::vector<store::FriendRow>& rows) {
  std::vector<std::string> items;
  for (const auto& r : rows) items.push_back(FriendJson(r));
  return JsonArray(items);
}

std::string FriendLine(const store::FriendRow& row) {
  return RepairUtf8(row.nickname) + "\t" + RepairUtf8(row.keyLength) + "\t" + RepairUtf8(row.publicKey) + "\t" +
         RepairUtf8(row.modulus) + "\t" + store::RowFingerprint(row) + "\n";
}

std::vector<store::FriendRow> RowsOf(const std::vector<store::FriendRow>& friends,
                                     const std::vector<std::string>& nicknames) {
  for (const auto& n : nicknames)
    if (std::none_of(friends.begin(), friends.end(), [&](const auto& r) { return r.nickname == n; }))
      throw CommandError("no friend with the nickname " + n);
  std::vector<store::FriendRow> rows;
  for (const auto& r : friends)
    if (std::find(nicknames.begin(), nicknames.end(), r.nickname) != nicknames.end()) rows.push_back(r);
  return rows;
}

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

}  // namespace lockleaf::cli
