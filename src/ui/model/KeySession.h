// The key session: the program password, the key store image and the own keys
// while the program is unlocked. It unlocks with a password, locks (wiping all it
// holds) on the program's lock, and applies each change of the key store as one
// store operation under the store's lock on the store as it is on disk then, so a
// change that lockleaf-cli made meanwhile is kept. Windows show it; none holds a
// store image of its own.
#pragma once

#include <QObject>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/SecureString.h"
#include "store/KeyPairTexts.h"
#include "store/FriendImport.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"

namespace lockleaf::pubkey {
class RandomSource;
}

namespace lockleaf::ui {

class LockEpoch;

// A fresh own key pair as key texts; the private exponent only in secure memory.
using NewKeyPair = store::KeyPairTexts;

// Generates a pair: long, touches no session, so it may run on a worker thread.
inline NewKeyPair MakeKeyPair(int bits, pubkey::RandomSource& random) { return store::GenerateKeyPairTexts(bits, random); }

class KeySession final : public QObject {
  Q_OBJECT
 public:
  KeySession(std::filesystem::path dataDir, LockEpoch& epoch, pubkey::RandomSource& random,
             QObject* parent = nullptr);
  ~KeySession() override;

  bool IsUnlocked() const noexcept { return unlocked_; }
  // Takes the password; false and nothing kept when it does not open the store.
  // Throws StoreError when the store cannot be read.
  bool Unlock(crypto::SecureString password);
  // Wipes the password and the image; also run on the epoch's lock.
  void Lock();

  // The store as last read from disk; empty while locked.
  const store::KeyStoreImage& Image() const noexcept { return image_; }
  bool HasKeyPair() const noexcept { return unlocked_ && store::HasKeyPair(image_); }
  // Views into secure memory (and the image), valid until the next change or lock.
  store::OwnPrivateKey OwnKey() const;
  bool IsDefaultPassword() const noexcept;
  const std::filesystem::path& DataDir() const noexcept { return dataDir_; }
  pubkey::RandomSource& Random() const noexcept { return random_; }
  LockEpoch& Epoch() const noexcept { return epoch_; }

  // Reads the store again, so that what another program changed shows. A store
  // that no longer opens under the session's password (changed elsewhere) locks
  // the session. Throws StoreError when the store cannot be read.
  void Reload();

  // The changes. Each runs under the store's lock on the store as it is on disk,
  // changes only its own part, writes atomically, then shows the store as written
  // (changed()). They throw StoreError (nothing written) when the store cannot be
  // changed, and std::logic_error while locked.
  void SetUserName(std::string_view name);
  // Replaces the own key pair and its key size; wipes the pair's private text.
  void InstallKeyPair(NewKeyPair pair);
  void GenerateKeyPair(int bits) { InstallKeyPair(MakeKeyPair(bits, random_)); }
  // Imports the files. The replace questions are asked first, against the friends
  // as shown, without the store's lock (a question may stay open for long); the
  // import then runs on the store on disk with those answers, and a key change not
  // asked about is refused. Nothing: a lock came during a question, nothing written.
  std::optional<store::ImportReport> ImportFriends(std::span<const std::filesystem::path> files,
                                                   const store::ReplaceKeyQuestion& replaceKey);
  // Removes the friends with these nicknames and keys, wherever they are in the list on disk.
  void RemoveFriends(std::span<const store::FriendRow> rows);

  // True when the password opens the store as it is on disk.
  bool OpensStore(const crypto::SecureString& password) const;

  enum class PasswordChange { kChanged, kWrongCurrent, kEmptyNew };
  // Re-keys the store from current to fresh and keeps fresh as the session's
  // password. An empty fresh password is refused; so is a current one that does
  // not open the store (nothing is written then).
  PasswordChange ChangePassword(const crypto::SecureString& current, crypto::SecureString fresh);

 signals:
  void unlocked();
  void locked();
  void changed();

 private:
  void RequireUnlocked() const;
  void Show(store::KeyStoreImage image);

  std::filesystem::path dataDir_;
  LockEpoch& epoch_;
  pubkey::RandomSource& random_;
  bool unlocked_ = false;
  crypto::SecureString password_;
  store::KeyStoreImage image_;
};

}  // namespace lockleaf::ui
