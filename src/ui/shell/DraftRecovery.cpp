// The recovery of crash drafts at start: the question, the password of the draft's kind,
// then the draft's document opened as File > Open opens it and the draft's text put in
// as unsaved work (the file itself is not touched). A lock while anything is asked ends
// the recovery: nothing is shown and every draft not yet answered stays.
#include "ui/shell/DraftRecovery.h"

#include <QFileInfo>

#include <string>
#include <vector>

#include "pubkey/Rsa.h"
#include "store/Draft.h"
#include "store/MessageKey.h"
#include "store/PasswordForms.h"
#include "store/StoreError.h"
#include "ui/model/DraftKeeper.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/Prompt.h"
#include "ui/shell/FormMain.h"

namespace lockleaf::ui {
namespace {

QString Utf8(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QString Named(const store::DraftEntry& entry) {
  return entry.label.empty() ? QStringLiteral("a document") : Utf8(entry.label);
}

// For OfferDrafts, kShown and kLocked end the whole pass, while kKept and kSetAside move on to the
// next draft. The two OpenUnder methods also return kShown, but there it only means that the draft
// was read: Recover then goes by the outcome of Show.
enum class Outcome { kShown, kKept, kSetAside, kLocked };

// One draft's recovery, from its question on.
class Recovery {
 public:
  // The lock check is made before the question, and this same check serves every later step, so a
  // lock during the question, a password window or the opening ends the recovery. Parts and entry
  // are held by reference and must outlive this object.
  Recovery(const DraftRecoveryParts& parts, const store::DraftEntry& entry)
      : p_(parts), entry_(entry), check_(parts.epoch) {}

  // The question; false (the draft stays) when a lock came while it was open.
  bool Ask(bool& yes) {
    // The answer is stored even when a lock came meanwhile, so the caller has to look at the
    // return value before it uses yes.
    yes = p_.prompt.Ask(QStringLiteral("Recover"), QStringLiteral("Lockleaf closed without saving ") + Named(entry_) +
                                                       QStringLiteral(". Recover the unsaved text?"));
    return !Locked();
  }

  // Needs entry_.wrap to be set, since it is dereferenced unchecked; OfferDrafts sorts out entries
  // without one first. The password is filled only for a draft under a message password. For one
  // under the own key it stays empty, and openFile gets nothing to answer with.
  Outcome Recover() {
    std::optional<store::Draft> draft;
    std::optional<crypto::SecureString> password;
    const Outcome opened = *entry_.wrap == store::DraftWrapKind::kMessageKey ? OpenUnderMessagePassword(draft, password)
                                                                              : OpenUnderOwnKey(draft);
    if (!draft) return opened;
    return Show(*draft, std::move(password));
  }

  // The reason is said in either case: with the draft's new name when the move worked, with the
  // store's error text when it did not.
  void SetAside(const QString& why) {
    try {
      const std::filesystem::path aside = store::SetDraftAside(entry_.path);
      p_.prompt.Error(why + QStringLiteral(" The draft was set aside as ") +
                      QString::fromStdString(aside.filename().string()) + QLatin1Char('.'));
    } catch (const store::StoreError& e) {
      p_.prompt.Error(why + QLatin1Char(' ') + Utf8(e.what()));
    }
  }

 private:
  // Tells the user as well as testing, so callers return at once on true; a second call would show
  // the message again.
  bool Locked() const {
    if (!check_.Interrupted()) return false;
    p_.prompt.Information(QString::fromLatin1(kRecoveryCancelledByLock));
    return true;
  }

  QString Unreadable() const {
    return QStringLiteral("The unsaved text of ") + Named(entry_) + QStringLiteral(" cannot be recovered: ");
  }

  // A wrong password is said and asked again; every form of the typed password is tried.
  Outcome OpenUnderMessagePassword(std::optional<store::Draft>& draft, std::optional<crypto::SecureString>& used) {
    for (;;) {
      std::optional<crypto::SecureString> typed = p_.askMessagePassword ? p_.askMessagePassword() : std::nullopt;
      if (Locked()) return Outcome::kLocked;
      // An empty password counts as cancelled here and the draft stays.
      if (!typed || typed->empty()) return Outcome::kKept;
      std::vector<crypto::SecureString> forms = store::PasswordCandidates(typed->View());
      typed->clear();
      for (crypto::SecureString& form : forms) {
        try {
          const store::MessageDraftKey key(store::MessageKey::FromPassword(form.View()));
          draft = store::ReadDraft(entry_.path, key.Wrap());
          // The form that opened the draft is kept, because Show passes it to openFile and the
          // user need not type the same password twice.
          used = std::move(form);
          break;
        } catch (const store::DraftError& e) {
          // Damage ends the attempt, as no password can help. Any other kind of DraftError falls
          // through to the next form, and the password is called wrong only after the last form
          // has failed.
          if (e.kind == store::DraftError::Kind::kDamaged) {
            SetAside(Unreadable() + QStringLiteral("the draft is damaged."));
            return Outcome::kSetAside;
          }
        } catch (const store::StoreError& e) {
          p_.prompt.Error(Utf8(e.what()));
          return Outcome::kKept;
        }
      }
      // The matching form was moved into used before, so this clears the others and leaves that
      // one whole.
      for (crypto::SecureString& form : forms) form.clear();
      if (draft) return Outcome::kShown;
      p_.prompt.Error(Utf8(store::kWrongPassword));
    }
  }

  Outcome OpenUnderOwnKey(std::optional<store::Draft>& draft) {
    // Skipped when the session is already unlocked. A refused password is said and asked for
    // again; only a missing answer cancels, and an empty password is still passed to Unlock,
    // unlike in OpenUnderMessagePassword.
    while (!p_.keys.IsUnlocked()) {
      std::optional<crypto::SecureString> typed = p_.askProgramPassword ? p_.askProgramPassword() : std::nullopt;
      if (Locked()) return Outcome::kLocked;
      if (!typed) return Outcome::kKept;
      try {
        if (!p_.keys.Unlock(std::move(*typed))) p_.prompt.Error(Utf8(store::kWrongPassword));
      } catch (const store::StoreError& e) {
        p_.prompt.Error(Utf8(e.what()));
        return Outcome::kKept;
      }
    }
    if (!p_.keys.HasKeyPair()) {
      SetAside(Unreadable() + QStringLiteral("the key store holds no key pair."));
      return Outcome::kSetAside;
    }
    const store::OwnPrivateKey own = p_.keys.OwnKey();
    pubkey::RsaPrivateKey key;
    pubkey::RsaPrivateKeyInit(key);
    // Finalises the key on every way out, the returns inside the catch blocks included. It is
    // declared after RsaPrivateKeyInit so that it never runs on a key that was not initialised.
    struct Finalise {
      pubkey::RsaPrivateKey& key;
      ~Finalise() { pubkey::RsaPrivateKeyFinalise(key); }
    } finalise{key};
    try {
      pubkey::RsaPrivateKeyAssignHex(key, own.keySize, own.modulus, own.privateExponent);
      draft = store::ReadDraft(entry_.path, store::OwnPrivateKeyUnwrap{&key});
      return Outcome::kShown;
    } catch (const store::DraftError& e) {
      SetAside(Unreadable() + (e.kind == store::DraftError::Kind::kDamaged
                                   ? QStringLiteral("the draft is damaged.")
                                   : QStringLiteral("it does not open with the key pair of this key store.")));
      return Outcome::kSetAside;
    } catch (const store::StoreError& e) {
      p_.prompt.Error(Utf8(e.what()));
      return Outcome::kKept;
    } catch (const std::exception&) {
      SetAside(Unreadable() + QStringLiteral("the key pair of this key store is not valid."));
      return Outcome::kSetAside;
    }
  }

  // The draft's file as File > Open opens it, so that its attachments, type and keys
  // come back; then the text. A file that is gone or does not open leaves the text in a
  // new document; a cancelled password keeps the draft.
  Outcome Show(const store::Draft& draft, std::optional<crypto::SecureString> password) {
    const QString file = Utf8(draft.fileName);
    if (!file.isEmpty() && QFileInfo::exists(file)) {
      bool failed = false;
      try {
        p_.openFile(file, std::move(password));
      } catch (const std::exception& e) {
        failed = true;
        p_.prompt.Error(Utf8(e.what()));
      }
      if (check_.Interrupted()) return Outcome::kLocked;  // the opening said so
      // The document's name tells how the opening went. If it differs and nothing was thrown, the
      // password was cancelled and the draft is kept; if it differs after an error, the text is
      // still shown, as a new document.
      if (p_.main.Doc().FileName() != file) {
        if (!failed) return Outcome::kKept;
        p_.prompt.Information(QStringLiteral("The unsaved text is shown as a new document."));
      }
    } else if (!file.isEmpty()) {
      p_.prompt.Information(file + QStringLiteral(" is gone: the unsaved text is shown as a new document."));
    }
    // Comes after the opening, which would otherwise replace the recovered text with the file's
    // own. The keeper takes over the draft's path only once the text is in the editor.
    p_.main.SetDocumentText(draft.text.View());
    p_.keeper.Adopt(entry_.path);
    return Outcome::kShown;
  }

  const DraftRecoveryParts& p_;
  const store::DraftEntry& entry_;
  const LockCheck check_;
};

}  // namespace

void OfferDrafts(const DraftRecoveryParts& parts) {
  const std::vector<store::DraftEntry> entries = store::ListDrafts(parts.folder);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Recovery recovery(parts, entries[i]);
    // Without a wrap kind there is no telling which secret to ask for, so the draft is set aside
    // with no question.
    if (!entries[i].wrap) {
      recovery.SetAside(QStringLiteral("An unsaved text cannot be recovered: its draft is damaged."));
      continue;
    }
    bool yes = false;
    if (!recovery.Ask(yes)) return;
    if (!yes) {
      try {
        store::RemoveDraft(entries[i].path);
      } catch (const store::StoreError& e) {
        parts.prompt.Error(Utf8(e.what()));
      }
      continue;
    }
    switch (recovery.Recover()) {
      case Outcome::kLocked:
        return;
      case Outcome::kShown:
        // Counts the entries after this one: with four drafts and the second shown, i is 1 and 4 -
        // 1 - 1 leaves 2.
        if (const std::size_t left = entries.size() - i - 1; left > 0)
          parts.prompt.Information(QStringLiteral("%1 more unsaved text(s) are kept for the next start.").arg(left));
        return;
      case Outcome::kKept:
      case Outcome::kSetAside:
        break;
    }
  }
}

}  // namespace lockleaf::ui
