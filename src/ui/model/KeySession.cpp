// The key session over the store functions.
#include "ui/model/KeySession.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

#include "LockleafConfig.h"
#include "crypto/Wipe.h"
#include "pubkey/Rsa.h"
#include "store/PasswordForms.h"
#include "store/ProgramPassword.h"
#include "ui/model/LockEpoch.h"

namespace lockleaf::ui {

// Holds the program password and the key store image between an unlock and a lock, and turns each
// change of the store into one store operation. A change first checks that the session is
// unlocked, then hands a small edit to ChangeKeyStore under the kept password, and gives the image
// that comes back to Show, which replaces the held one and emits changed(). A lock, called
// directly or signalled by the epoch, empties both, so code that asks the user something in
// between has to check again before it writes.
KeySession::KeySession(std::filesystem::path dataDir, LockEpoch& epoch, pubkey::RandomSource& random,
                       QObject* parent)
    : QObject(parent), dataDir_(std::move(dataDir)), epoch_(epoch), random_(random) {
  // No key size is known until a store has been opened; OwnKey reads the unset value as 0.
  image_.keySize.reset();
  connect(&epoch_, &LockEpoch::locked, this, &KeySession::Lock);
}

KeySession::~KeySession() {
  store::ForgetImage(image_);
  password_.clear();
}

bool KeySession::Unlock(crypto::SecureString password) {
  // The same password may arrive composed or decomposed (input methods differ); the
  // form that opens the store is the one kept, so later changes write under it.
  std::optional<store::KeyStoreImage> image;
  // From here the candidate forms carry the password, so the one passed in is cleared before the
  // slow part starts.
  std::vector<crypto::SecureString> forms = store::PasswordCandidates(password);
  password.clear();
  for (crypto::SecureString& form : forms) {
    image = store::OpenKeyStore(dataDir_, form);
    if (image) {
      password = std::move(form);
      break;
    }
  }
  // Clears the forms that failed and those never tried; the one that opened the store has already
  // been moved out.
  for (crypto::SecureString& form : forms) form.clear();
  if (!image) return false;
  // The password and the flag are set before Show, because a listener to changed() may call back
  // and must find an unlocked session.
  password_ = std::move(password);
  unlocked_ = true;
  Show(std::move(*image));
  emit unlocked();
  return true;
}

// Everything is emptied before the signal goes out, so a listener to locked() already sees the
// locked state. Locking twice wipes again but emits only once.
void KeySession::Lock() {
  const bool wasUnlocked = unlocked_;
  unlocked_ = false;
  password_.clear();
  store::ForgetImage(image_);
  if (wasUnlocked) emit locked();
}

// The result borrows from image_ instead of copying the key, so it must not be kept across a call
// of Show or Lock. While locked it is a default key.
store::OwnPrivateKey KeySession::OwnKey() const {
  store::OwnPrivateKey key;
  if (!unlocked_) return key;
  key.keySize = image_.keySize.value_or(0);
  key.modulus = image_.myModulus;
  key.privateExponent = image_.myPrivateKey.View();
  return key;
}

bool KeySession::IsDefaultPassword() const noexcept {
  return unlocked_ && password_.View() == config::DefaultProgramPassword;
}

// The old image is wiped before the new one is moved over it, as a plain assignment would not
// promise that its secrets are erased.
void KeySession::Show(store::KeyStoreImage image) {
  store::ForgetImage(image_);
  image_ = std::move(image);
  emit changed();
}

void KeySession::RequireUnlocked() const {
  if (!unlocked_) throw std::logic_error("the key session is locked");
}

void KeySession::Reload() {
  RequireUnlocked();
  std::optional<store::KeyStoreImage> image = store::OpenKeyStore(dataDir_, password_);
  if (!image) {
    Lock();
    return;
  }
  Show(std::move(*image));
}

void KeySession::SetUserName(std::string_view name) {
  RequireUnlocked();
  const std::string text(name);
  Show(store::ChangeKeyStore(dataDir_, password_, [&text](store::KeyStoreImage& image) { image.username = text; }));
}

void KeySession::InstallKeyPair(NewKeyPair pair) {
  // Declared before the lock check, so the private text is cleared on every way out, also when
  // RequireUnlocked or the store change throws.
  struct WipePair {
    NewKeyPair& pair;
    ~WipePair() { pair.privateKey.clear(); }
  } wipe{pair};
  RequireUnlocked();
  Show(store::ChangeKeyStore(dataDir_, password_, [&pair](store::KeyStoreImage& image) {
    image.keySize = pair.bits;
    image.myPublicKey = pair.publicKey;
    image.myPrivateKey = pair.privateKey;
    image.myModulus = pair.modulus;
  }));
}

std::optional<store::ImportReport> KeySession::ImportFriends(std::span<const std::filesystem::path> files,
                                                             const store::ReplaceKeyQuestion& replaceKey) {
  RequireUnlocked();
  const LockCheck check(epoch_);
  // The answers, by the known friend's nickname and the file's key.
  std::map<std::pair<std::string, std::string>, bool> answers;
  // A rehearsal on a copy of the shown friends: it only collects the answers, and its resulting
  // list is dropped.
  std::vector<store::FriendRow> preview = image_.friends;
  store::ImportFriends(preview, files,
                       [&](const store::FriendRow& known, const store::FriendRow& incoming, std::string_view oldFp,
                           std::string_view newFp) {
                         // After a lock the remaining questions are answered with no, without
                         // asking the user.
                         if (check.Interrupted()) return false;
                         const bool replace = replaceKey && replaceKey(known, incoming, oldFp, newFp);
                         // The answer belongs to one nickname and one new fingerprint: a yes for
                         // Ann with key F1 says nothing about Ann with key F2. A yes given while a
                         // lock came in is stored as no.
                         answers[{known.nickname, std::string(newFp)}] = replace && !check.Interrupted();
                         return replace;
                       });
  // The flag is tested as well as the epoch, since Lock() can also run without the epoch counting,
  // as Reload does.
  if (check.Interrupted() || !unlocked_) return std::nullopt;
  store::ImportReport report;
  Show(store::ChangeKeyStore(dataDir_, password_, [&](store::KeyStoreImage& image) {
    report = store::ImportFriends(
        image.friends, files,
        [&answers](const store::FriendRow& known, const store::FriendRow&, std::string_view, std::string_view newFp) {
          const auto found = answers.find({known.nickname, std::string(newFp)});
          return found != answers.end() && found->second;
        });
  }));
  return report;
}

void KeySession::RemoveFriends(std::span<const store::FriendRow> rows) {
  RequireUnlocked();
  const std::vector<store::FriendRow> gone(rows.begin(), rows.end());
  Show(store::ChangeKeyStore(dataDir_, password_, [&gone](store::KeyStoreImage& image) {
    // Rows are found by equality and not by index, because the list on disk may have changed since
    // it was shown.
    std::erase_if(image.friends, [&gone](const store::FriendRow& row) {
      return std::find(gone.begin(), gone.end(), row) != gone.end();
    });
  }));
}

bool KeySession::OpensStore(const crypto::SecureString& password) const {
  return store::CheckProgramPassword(dataDir_, password);
}

KeySession::PasswordChange KeySession::ChangePassword(const crypto::SecureString& current,
                                                      crypto::SecureString fresh) {
  RequireUnlocked();
  if (fresh.empty()) return PasswordChange::kEmptyNew;
  // The current password is tested against the store on disk, not against password_, which may be
  // out of date.
  if (!store::CheckProgramPassword(dataDir_, current)) {
    fresh.clear();
    return PasswordChange::kWrongCurrent;
  }
  store::ChangeProgramPassword(dataDir_, current, fresh);
  // Must come before Reload, which opens the store with password_: the old password would no
  // longer open it, and the session would lock itself.
  password_ = std::move(fresh);
  Reload();
  return PasswordChange::kChanged;
}

}  // namespace lockleaf::ui
