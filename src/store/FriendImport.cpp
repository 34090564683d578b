// The import rule of friends' public key files.
#include "store/FriendImport.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "pubkey/Fingerprint.h"
#include "pubkey/Rsa.h"
#include "store/PublicKeyFile.h"

namespace lockleaf::store {
namespace {

// Both limits are in bits and inclusive: IsUsableKey turns away only lengths below the first or
// above the second.
constexpr int kSmallestKey = 1024;
constexpr int kLargestKey = 16384;

// Canonical modulus and exponent, or nothing for texts that are not hexadecimal.
std::optional<std::pair<std::string, std::string>> KeyValues(const FriendRow& row) {
  // An exception from either text empties the whole result, so callers test one optional and never
  // see half a key.
  try {
    return std::pair{pubkey::CanonicalKeyHex(row.modulus), pubkey::CanonicalKeyHex(row.publicKey)};
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string FileLabel(const std::filesystem::path& file) { return file.filename().string(); }

}  // namespace

int ImportReport::Added() const {
  return static_cast<int>(std::count_if(files.begin(), files.end(),
                                        [](const FileImport& f) { return f.outcome == ImportOutcome::kAdded; }));
}

int ImportReport::Replaced() const {
  return static_cast<int>(std::count_if(files.begin(), files.end(),
                                        [](const FileImport& f) { return f.outcome == ImportOutcome::kReplaced; }));
}

bool ImportReport::AnyRefusedKeyChange() const {
  return std::any_of(files.begin(), files.end(),
                     [](const FileImport& f) { return f.outcome == ImportOutcome::kKeyChangeRefused; });
}

std::string ImportReason(const FileImport& f) {
  switch (f.outcome) {
    case ImportOutcome::kAdded:
      return "added " + f.nickname;
    case ImportOutcome::kReplaced:
      return "the key of " + f.nickname + " was replaced: " + f.oldFingerprint + " -> " + f.newFingerprint;
    case ImportOutcome::kNotPublicKeyName:
      return "not a .PublicKey file name (skipped)";
    case ImportOutcome::kNotPublicKeyFile:
      return "not a public key file";
    case ImportOutcome::kNoNickname:
      return "no nickname";
    case ImportOutcome::kBadKey:
      return "bad key";
    case ImportOutcome::kAlreadyFriend:
      return "already a friend: " + f.nickname;
    case ImportOutcome::kKeyChangeRefused:
      return f.nickname + " already has the key " + f.oldFingerprint + "; this file has the key " +
             f.newFingerprint + " (not imported)";
  }
  // Each enumerator returns from the switch, so this is reached only by a value outside the
  // enumeration.
  return {};
}

std::string DescribeImport(const FileImport& f) { return FileLabel(f.file) + ": " + ImportReason(f); }

std::vector<std::string> ImportReport::Lines() const {
  const int added = Added();
  std::vector<std::string> lines{std::to_string(added) + (added == 1 ? " friend added" : " friends added")};
  if (const int replaced = Replaced(); replaced > 0)
    lines.push_back(std::to_string(replaced) + (replaced == 1 ? " key replaced" : " keys replaced"));
  // A replaced key is counted in the line above and also gets its own line here, because the user
  // should see both fingerprints. One added file and one known friend give "1 friend added" and
  // then "x.PublicKey: already a friend: bob".
  for (const FileImport& f : files)
    if (f.outcome != ImportOutcome::kAdded) lines.push_back(DescribeImport(f));
  return lines;
}

// Runs the cheap text checks first and then lets the RSA code try to take the key, so a true
// result means the key was really assigned once.
bool IsUsableKey(const FriendRow& row) {
  int bits = 0;
  const char* end = row.keyLength.data() + row.keyLength.size();
  const auto [stop, ec] = std::from_chars(row.keyLength.data(), end, bits);
  // from_chars skips no leading blanks and stops at the first character that is not a digit, so
  // "2048x" fails on stop != end. An empty text or a number too large for int fails through ec.
  if (ec != std::errc() || stop != end || bits < kSmallestKey || bits > kLargestKey) return false;
  const auto values = KeyValues(row);
  if (!values || values->second == "0") return false;
  // The last hexadecimal digit alone decides whether the modulus is odd, since 16 is even: a text
  // ending in A3 is odd, one ending in A4 is even. The set below lists only upper-case digits, so
  // the test must use the canonical text and not row.modulus.
  const char last = values->first.back();
  if (std::string_view("13579BDF").find(last) == std::string_view::npos) return false;  // even modulus
  pubkey::RsaPublicKey key;
  pubkey::RsaPublicKeyInit(key);
  // The result is kept in a flag instead of returning from the catch block, so that
  // RsaPublicKeyFinalise runs for a refused key as well.
  bool fits = true;
  try {
    pubkey::RsaPublicKeyAssignHex(key, bits, row.modulus, row.publicKey);
  } catch (const std::exception&) {
    fits = false;
  }
  pubkey::RsaPublicKeyFinalise(key);
  return fits;
}

// Turns a failure into an empty text, so a key change can still be put to the user when the row
// already in the list has unreadable key texts.
std::string RowFingerprint(const FriendRow& row) {
  try {
    return pubkey::KeyFingerprint(row.modulus, row.publicKey);
  } catch (const std::exception&) {
    return {};
  }
}

// Compares values, not spelling, and ignores nickname and keyLength. A row with unreadable texts
// matches nothing, not even itself.
bool SameKey(const FriendRow& a, const FriendRow& b) {
  const auto x = KeyValues(a);
  const auto y = KeyValues(b);
  return x && y && *x == *y;
}

bool HasPublicKeyName(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  // Only the part from the last dot counts: "bob.old.PublicKey" passes, "bob.PublicKey.txt" and
  // "bob.publickey" do not.
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && name.compare(dot, std::string::npos, ".PublicKey") == 0;
}

// Sorts each file into exactly one outcome by the first test that applies, and adds one report
// entry per file. The list is changed only in the replace and add branches.
ImportReport ImportFriends(std::vector<FriendRow>& friends, std::span<const std::filesystem::path> files,
                           const ReplaceKeyQuestion& replaceKey) {
  ImportReport report;
  for (const std::filesystem::path& file : files) {
    FileImport result;
    result.file = file;
    if (!HasPublicKeyName(file)) {
      result.outcome = ImportOutcome::kNotPublicKeyName;
      report.files.push_back(std::move(result));
      continue;
    }
    PublicKeyFileContent content = ReadPublicKeyFile(file);
    FriendRow& row = content.row;
    // Copied before the tests, so that refused files can be reported by name too, and because the
    // row may be moved away below.
    result.nickname = row.nickname;
    if (content.kind != PublicKeyFileContent::Kind::kRow) {
      result.outcome = ImportOutcome::kNotPublicKeyFile;
    } else if (row.nickname.empty()) {
      result.outcome = ImportOutcome::kNoNickname;
    } else if (!IsUsableKey(row)) {
      result.outcome = ImportOutcome::kBadKey;
    } else if (const auto same = std::find_if(friends.begin(), friends.end(),
                                              [&](const FriendRow& known) { return SameKey(known, row); });
               same != friends.end()) {
      result.outcome = ImportOutcome::kAlreadyFriend;
      result.nickname = same->nickname;
    } else if (const auto named = std::find_if(friends.begin(), friends.end(),
                                               [&](const FriendRow& known) { return known.nickname == row.nickname; });
               named != friends.end()) {
      // Both fingerprints are taken before the row is overwritten; afterwards the old one could no
      // longer be computed.
      result.oldFingerprint = RowFingerprint(*named);
      result.newFingerprint = RowFingerprint(row);
      // An empty replaceKey counts as a refusal. Without the first test, calling it would throw
      // std::bad_function_call.
      if (replaceKey && replaceKey(*named, row, result.oldFingerprint, result.newFingerprint)) {
        named->keyLength = row.keyLength;
        named->publicKey = row.publicKey;
        named->modulus = row.modulus;
        result.outcome = ImportOutcome::kReplaced;
      } else {
        result.outcome = ImportOutcome::kKeyChangeRefused;
      }
    } else {
      result.outcome = ImportOutcome::kAdded;
      // Must come before the push_back, which moves the texts out of row.
      result.newFingerprint = RowFingerprint(row);
      friends.push_back(std::move(row));
    }
    report.files.push_back(std::move(result));
  }
  return report;
}

}  // namespace lockleaf::store
