// At start, the crash drafts of earlier runs are offered back one by one: Yes asks for
// the secret the draft is sealed under (the message password, or the program password
// for a draft under the own key) and shows the text as unsaved work; No wipes the draft;
// a cancelled password keeps it for the next start. A damaged draft, or one the right
// password does not open, is set aside and said so; its text is never shown. The editor
// shows one document: once a draft is shown, the rest wait for the next start.
#pragma once

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>

#include "crypto/SecureString.h"

namespace lockleaf::ui {

class DraftKeeper;
class KeySession;
class LockEpoch;
class Prompt;
class TFormMain;

inline const char* const kRecoveryCancelledByLock = "The recovery was cancelled because Lockleaf locked";

struct DraftRecoveryParts {
  Prompt& prompt;
  LockEpoch& epoch;
  TFormMain& main;
  KeySession& keys;
  DraftKeeper& keeper;
  std::filesystem::path folder;
  // The password windows; nothing: cancelled (or a lock closed them).
  std::function<std::optional<crypto::SecureString>()> askMessagePassword;
  std::function<std::optional<crypto::SecureString>()> askProgramPassword;
  // Opens the file as File > Open does, the message password it asks for answered with
  // `password` once when one is given.
  std::function<void(const QString& path, std::optional<crypto::SecureString> password)> openFile;
};

void OfferDrafts(const DraftRecoveryParts& parts);

}  // namespace lockleaf::ui
