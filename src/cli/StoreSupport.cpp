// Shared plumbing of the store-based commands.
#include "StoreSupport.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>

#include "Json.h"
#include "TerminalText.h"
#include "store/FriendImport.h"
#include "store/MessageFile.h"
#include "store/NameRules.h"
#include "store/PasswordForms.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"

namespace lockleaf::cli {

namespace fs = std::filesystem;

// Gives the store-based commands a common way to obtain the program password, open or change the
// key store, select friends and format them. The password travels by reference: the check tries
// its candidate forms and leaves the matching one in the caller's string, and
// ChangeUnlockedKeyStore relies on this when it checks first and writes second. StoreError is
// translated to CommandError at this layer, so callers of these helpers need no handler of their
// own for it.
crypto::SecureString TakeProgramPassword(ArgReader& args, bool stdinBusy) {
  auto file = args.Option("program-password-file");
  if (!file) throw UsageError("--program-password-file is needed");
  return ReadSecret(*file, stdinBusy);
}

void RequireProgramPassword(const fs::path& dataDir, crypto::SecureString& password) {
  try {
    // A refused form leads to the next one, but a StoreError ends the search at once and keeps its
    // own message. "wrong program password" is thus reported only after every form has been
    // refused.
    for (auto& form : store::PasswordCandidates(password))
      if (store::CheckProgramPassword(dataDir, form)) {
        password = std::move(form);
        return;
      }
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
  throw CommandError("wrong program password");
}

store::KeyStoreImage UnlockKeyStore(const fs::path& dataDir, crypto::SecureString& password) {
  try {
    // The same search as in RequireProgramPassword, but a successful attempt also yields the
    // loaded image, so the store need not be opened a second time. An empty result means that this
    // form did not open it.
    for (auto& form : store::PasswordCandidates(password))
      if (auto image = store::OpenKeyStore(dataDir, form)) {
        password = std::move(form);
        return std::move(*image);
      }
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
  throw CommandError("wrong program password");
}

store::KeyStoreImage ChangeUnlockedKeyStore(const fs::path& dataDir, crypto::SecureString& password,
                                            const std::function<void(store::KeyStoreImage&)>& change) {
  // Checked first, so a wrong password reads as such and not as a refused save.
  RequireProgramPassword(dataDir, password);
  try {
    // Only StoreError is translated; an exception of another type thrown by the change function
    // passes through to the caller.
    return store::ChangeKeyStore(dataDir, password, change);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
}

std::string FingerprintJson(std::string_view fingerprint) {
  // The result is finished JSON, either the bare word null or a quoted string, so it must be added
  // with Raw; Text would take it for a plain string.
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
  return Printable(row.nickname) + "\t" + Printable(row.keyLength) + "\t" + Printable(row.publicKey) + "\t" +
         Printable(row.modulus) + "\t" + store::RowFingerprint(row) + "\n";
}

std::vector<store::FriendRow> RowsOf(const std::vector<store::FriendRow>& friends,
                                     const std::vector<std::string>& nicknames) {
  // All names are checked before any row is collected, so one unknown nickname fails the whole
  // request.
  for (const auto& n : nicknames)
    if (std::none_of(friends.begin(), friends.end(), [&](const auto& r) { return store::SameNickname(r.nickname, n); }))
      throw CommandError("no friend with the nickname " + Printable(n));
  std::vector<store::FriendRow> rows;
  // Walking the friends instead of the names keeps list order and takes a row once even if it is
  // named twice: from Ann, Bob, Cy the request "Cy Ann Cy" gives Ann, Cy.
  for (const auto& r : friends)
    if (NamedIn(r, nicknames)) rows.push_back(r);
  return rows;
}

bool NamedIn(const store::FriendRow& row, const std::vector<std::string>& nicknames) {
  return std::any_of(nicknames.begin(), nicknames.end(),
                     [&](const std::string& n) { return store::SameNickname(row.nickname, n); });
}

std::string ReadDocumentText(const std::string& textFile) {
  try {
    return store::ReadFileBytes(textFile);
  } catch (const store::StoreError&) {
    // Replaces the store's message with one that names the file the user gave.
    throw CommandError("cannot read " + textFile);
  }
}

std::vector<fs::path> AttachmentPaths(ArgReader& args) {
  std::vector<fs::path> paths;
  // The paths are only collected, not examined, so a missing attachment shows up when a command
  // uses it.
  for (const auto& a : args.Options("attach")) paths.emplace_back(a);
  return paths;
}

}  // namespace lockleaf::cli
