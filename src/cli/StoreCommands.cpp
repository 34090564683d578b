// lockleaf-cli store: check, show, passwd, set-username, generate-key, export-key.
#include "Commands.h"
#include "Json.h"
#include "StoreSupport.h"
#include "TerminalText.h"
#include "crypto/Wipe.h"
#include "pubkey/Fingerprint.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "store/EditorSettings.h"
#include "store/KeyPairTexts.h"
#include "store/NameRules.h"
#include "store/ProgramPassword.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"

namespace lockleaf::cli {
namespace {

// Runs the subcommands that read or change the user's own key store. RunStoreCommand picks a
// handler by name, and each handler takes its options, obtains the program password and calls the
// shared unlocking helpers. Those helpers may replace the password by another form of it, so the
// string they leave behind is the one to use for the next store call. Changes go through
// ChangeUnlockedKeyStore as small edits of the image, except for the password change, which has
// its own store function. Store failures reach main as CommandError.
constexpr const char* kUsage =
    "usage: lockleaf-cli store check --program-password-file F\n"
    "       lockleaf-cli store show --program-password-file F [--json]\n"
    "       lockleaf-cli store passwd --program-password-file OLD --new-password-file NEW\n"
    "       lockleaf-cli store set-username NAME --program-password-file F\n"
    "       lockleaf-cli store generate-key --bits N --program-password-file F\n"
    "       lockleaf-cli store export-key FILE --program-password-file F\n";

// Widens the stored size for the JSON writer and keeps a missing size missing instead of turning
// it into 0.
std::optional<long long> KeySizeNumber(const store::KeyStoreImage& image) {
  if (!image.keySize) return std::nullopt;
  return *image.keySize;
}

// Empty without a key pair.
std::string OwnFingerprint(const store::KeyStoreImage& image) {
  if (!store::HasKeyPair(image)) return {};
  // Key texts that cannot be fingerprinted also give an empty result, so show can still print the
  // rest of the store.
  try {
    return pubkey::KeyFingerprint(image.myModulus, image.myPublicKey);
  } catch (const std::exception&) {
    return {};
  }
}

// Prints nothing on success; the exit status is the answer, and a wrong password leaves as an
// exception.
int Check(Invocation& inv, ArgReader& args) {
  SecretText password(TakeProgramPassword(args));
  if (!args.Positionals().empty()) throw UsageError(kUsage);
  RequireProgramPassword(inv.dataDir, password.text);
  return 0;
}

int Show(Invocation& inv, ArgReader& args) {
  const bool json = args.Flag("json");
  SecretText password(TakeProgramPassword(args));
  if (!args.Positionals().empty()) throw UsageError(kUsage);
  const auto image = UnlockKeyStore(inv.dataDir, password.text);
  const std::string fingerprint = OwnFingerprint(image);
  // The JSON form passes the stored texts to JsonObject directly, while the plain form below sends
  // them through Printable because they go to terminal lines. Neither form includes the private
  // key.
  if (json) {
    WriteStdout(JsonObject()
                    .Text("username", image.username)
                    .OptionalNumber("keysize", KeySizeNumber(image))
                    .Text("public", image.myPublicKey)
                    .Text("modulus", image.myModulus)
                    .Raw("fingerprint", FingerprintJson(fingerprint))
                    .Raw("friends", FriendsJson(image.friends))
                    .Str() +
                "\n");
    return 0;
  }
  std::string out = "username: " + Printable(image.username) + "\n";
  out += "keysize: " + (image.keySize ? std::to_string(*image.keySize) : std::string("(not a number)")) + "\n";
  out += "public: " + Printable(image.myPublicKey) + "\n";
  out += "modulus: " + Printable(image.myModulus) + "\n";
  out += "fingerprint: " + (fingerprint.empty() ? std::string("(no key)") : fingerprint) + "\n";
  out += "friends: " + std::to_string(image.friends.size()) + "\n";
  // FriendLine ends with its own line break, so none is added here.
  for (const auto& row : image.friends) out += "  " + FriendLine(row);
  WriteStdout(out);
  return 0;
}

int Passwd(Invocation& inv, ArgReader& args) {
  SecretText oldPassword(TakeProgramPassword(args));
  const auto newFile = args.Option("new-password-file");
  if (!newFile || !args.Positionals().empty()) throw UsageError(kUsage);
  // Standard input counts as taken for the new password, since the old one may be read from it.
  SecretText newPassword(ReadSecret(*newFile, true));
  // Refused before the store is touched, so an empty new password is reported even if the old one
  // is wrong.
  if (newPassword.text.empty()) throw CommandError(std::string(store::kEmptyNewPassword));
  // Besides checking, this turns oldPassword.text into the form that opens the store, which the
  // change below then uses.
  RequireProgramPassword(inv.dataDir, oldPassword.text);
  try {
    store::ChangeProgramPassword(inv.dataDir, oldPassword.text, newPassword.text);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
  return 0;
}

int SetUsername(Invocation& inv, ArgReader& args) {
  SecretText password(TakeProgramPassword(args));
  const auto rest = args.Positionals();
  if (rest.size() != 1) throw UsageError(kUsage);
  // The name goes into every exported key file and before friends' eyes.
  if (const std::string problem = store::UserNameProblem(rest[0]); !problem.empty())
    throw CommandError("the user name " + problem + "; nothing was changed");
  const std::string& name = rest[0];
  // The edit touches the name alone; the other fields keep what the store holds when the change is
  // made.
  ChangeUnlockedKeyStore(inv.dataDir, password.text,
                         [&name](store::KeyStoreImage& image) { image.username = name; });
  return 0;
}

int GenerateKey(Invocation& inv, ArgReader& args) {
  const auto bitsText = args.Option("bits");
  SecretText password(TakeProgramPassword(args));
  if (!bitsText || !args.Positionals().empty()) throw UsageError(kUsage);
  int bits = 0;
  try {
    size_t used = 0;
    // std::stoi stops at the first character it cannot use, so "2048x" gives 2048 with used at 4
    // of 5 characters and is refused by the next line. Its own exceptions, for no number and for
    // one out of range, are both std::logic_error, as is the one thrown here, so one handler
    // covers all three.
    bits = std::stoi(*bitsText, &used);
    if (used != bitsText->size()) throw std::invalid_argument("bits");
  } catch (const std::logic_error&) {
    throw UsageError("--bits needs a whole number");
  }
  // Sizes above the largest the editor offers would run for hours.
  if (bits > 4096) throw CommandError("Invalid RSA key size");
  // Checked before the long generation, so a wrong password fails at once.
  RequireProgramPassword(inv.dataDir, password.text);

  store::KeyPairTexts pair;
  try {
    pubkey::OsRandom random;
    // The new pair exists only in memory until ChangeUnlockedKeyStore below has written it. An
    // ERSA failure therefore leaves the old keys in the store.
    pair = store::GenerateKeyPairTexts(bits, random);
  } catch (const pubkey::ERSA& e) {
    throw CommandError(e.what());
  }
  // Only the key pair changes: the user name and friends are the store's as it is now.
  ChangeUnlockedKeyStore(inv.dataDir, password.text, [&](store::KeyStoreImage& image) {
    // The four fields belong to one pair and are replaced in a single change; updating only some
    // would leave a modulus that does not match its exponents.
    image.keySize = pair.bits;
    image.myPublicKey = pair.publicKey;
    image.myPrivateKey = pair.privateKey;
    image.myModulus = pair.modulus;
  });
  // The pair is already in the store here. A failure to write the flag is reported under the
  // settings file's name and does not undo the new keys, but the JSON below is then not printed.
  try {
    store::WriteSettingsValues(inv.dataDir, {{"IsRSAKeysGenerated", store::BoolToText(true)}});
  } catch (const store::StoreError& e) {
    throw CommandError(std::string("settings.ini: ") + e.what());
  }
  // Only the public half is shown; the private exponent stays in the store.
  WriteStdout(JsonObject()
                  .Number("keysize", bits)
                  .Text("public", pair.publicKey)
                  .Text("modulus", pair.modulus)
                  .Str() +
              "\n");
  return 0;
}

int ExportKey(Invocation& inv, ArgReader& args) {
  SecretText password(TakeProgramPassword(args));
  const auto rest = args.Positionals();
  if (rest.size() != 1) throw UsageError(kUsage);
  const auto image = UnlockKeyStore(inv.dataDir, password.text);
  // The keys themselves decide, not the flag in settings.ini: a public key only
  // leaves with its private key in the store.
  if (!store::HasKeyPair(image)) throw CommandError(std::string(store::kGenerateKeysFirst));
  // A key file without a nickname is refused by every import.
  if (image.username.empty())
    throw CommandError("set a user name first: lockleaf-cli store set-username NAME");
  try {
    // Takes the name and the public values from the unlocked image; the private key is not passed
    // on.
    store::ExportPublicKey(rest[0], image.username, image.myPublicKey,
                           std::to_string(image.keySize.value_or(0)), image.myModulus);
  } catch (const store::StoreError& e) {
    throw CommandError(e.what());
  }
  return 0;
}

}  // namespace

// To add a subcommand, write a handler with this signature, list it here under its name and extend
// kUsage, which is also the text of the handlers' usage errors.
int RunStoreCommand(Invocation& inv) {
  return RunSubcommand(inv, "store", kUsage,
                       {{"check", Check},
                        {"show", Show},
                        {"passwd", Passwd},
                        {"set-username", SetUsername},
                        {"generate-key", GenerateKey},
                        {"export-key", ExportKey}});
}

}  // namespace lockleaf::cli
