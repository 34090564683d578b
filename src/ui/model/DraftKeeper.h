// The crash draft of the open document: while it holds unsaved work, its text is sealed
// into the drafts folder a few seconds after typing pauses, and at least every half
// minute while typing goes on, so that a crash or a kill loses little. The draft is
// sealed under the document's message key when it has one, else under the user's own
// public key; with neither, no draft is kept and the user is told once. Saving the
// work, or giving it up, removes the draft.
//
// Nothing of it is secret beyond what the document holds anyway: the message key stays
// with the document across a lock and the public key is public, so drafts go on being
// written while the program is locked.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/model/Clock.h"

namespace lockleaf::pubkey {
class RandomSource;
struct RsaPublicKey;
}  // namespace lockleaf::pubkey

namespace lockleaf::ui {

class Document;
class KeySession;

inline const char* const kNoDraftKept = "No crash draft is kept: set a password or make a key pair";
// The key pair exists but its public key is read only from the unlocked key store.
inline const char* const kNoDraftUntilUnlocked =
    "No crash draft is kept: set a password, or unlock the key store once (My receiver settings)";
// The label of a draft of a document never saved.
inline const char* const kUntitledDraft = "Untitled";

struct DraftKeeperParts {
  Document& document;
  std::filesystem::path folder;  // owner-only, made when the first draft is written
  pubkey::RandomSource& random;
  Clock clock = SteadyClock();
  // Asks for Tick after the delay, replacing any earlier request. Empty: a timer of the
  // keeper's own.
  std::function<void(std::chrono::milliseconds)> schedule;
};

class DraftKeeper final : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPause{3000};     // after the last change
  static constexpr std::chrono::milliseconds kLongest{30000};  // since the first unwritten change

  explicit DraftKeeper(DraftKeeperParts parts, QObject* parent = nullptr);
  ~DraftKeeper() override;

  // Takes the own public key from the session whenever it is unlocked, and keeps it
  // across a lock.
  void Follow(const KeySession& keys);
  // The own public key as the key store writes it (hexadecimal); an empty modulus or a
  // text that is no key forgets it.
  void SetOwnPublicKey(int bits, std::string_view modulusHex, std::string_view exponentHex);
  // Whether the file-name part of the document may be read in the draft without its key
  // (the user keeps a list of recent files anyway). Off: the draft names no document.
  void SetNameInClear(std::function<bool()> inClear) { nameInClear_ = std::move(inClear); }
  // Whether the user has a key pair that this run has not seen yet (the settings say so);
  // only the notice differs.
  void SetKeyPairExpected(std::function<bool()> expected) { keyPairExpected_ = std::move(expected); }

  // The timer's call: writes the draft when it is due, removes it when nothing is left
  // unsaved.
  void Tick();
  // The work was saved or given up: the draft goes now.
  void Discard();
  // A draft of an earlier run whose text the document now shows: later drafts replace it,
  // and it goes as the document's own would.
  void Adopt(const std::filesystem::path& draft);

  // The draft file as last written or adopted.
  const std::optional<std::filesystem::path>& Current() const { return current_; }

 signals:
  // One sentence for the status bar.
  void notice(const QString& text);

 private:
  void Changed();
  void Replaced();
  bool HasWork() const;
  void Write();
  void Schedule(std::chrono::milliseconds delay);

  DraftKeeperParts parts_;
  std::unique_ptr<pubkey::RsaPublicKey> ownKey_;
  std::string name_;
  std::optional<std::filesystem::path> current_;
  std::optional<std::chrono::milliseconds> pendingSince_;  // the first change not yet in a draft
  std::chrono::milliseconds lastChange_{};
  std::function<bool()> nameInClear_;
  std::function<bool()> keyPairExpected_;
  bool toldNoKey_ = false;
  bool toldFailure_ = false;
};

}  // namespace lockleaf::ui
