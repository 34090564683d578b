// See DraftKeeper.h. Each change only notes the time and asks for a tick; the tick
// compares the text with the saved one once per burst of changes, as the caption does,
// and writes when the pause or the longest wait is reached.
#include "ui/model/DraftKeeper.h"

#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <utility>

#include "crypto/Wipe.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "store/Draft.h"
#include "store/StoreError.h"
#include "ui/model/Document.h"
#include "ui/model/KeySession.h"

namespace lockleaf::ui {

// Turns the document's change signals into draft files on disk. Changed stamps the time and
// schedules a Tick, which discards the draft, waits longer or calls Write. Two optionals carry the
// state: pendingSince_ is set while a change awaits a Tick's decision, and current_ names the file
// that Discard has to remove. Follow or SetOwnPublicKey supplies the key that Write falls back on
// when the document has no message key.
DraftKeeper::DraftKeeper(DraftKeeperParts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
  if (!parts_.schedule) {
    // Starting a running single-shot timer replaces its deadline, which is what `schedule`
    // promises. The timer is a child of the keeper, so the pointer held by the lambda stays valid
    // as long as the keeper does.
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &DraftKeeper::Tick);
    parts_.schedule = [timer](std::chrono::milliseconds delay) { timer->start(delay); };
  }
  name_ = store::NewDraftName(parts_.random);
  connect(&parts_.document, &Document::stateChanged, this, &DraftKeeper::Changed);
  connect(&parts_.document, &Document::replaced, this, &DraftKeeper::Replaced);
}

DraftKeeper::~DraftKeeper() {
  // The unique_ptr only frees the key, so it is finalised first.
  if (ownKey_) pubkey::RsaPublicKeyFinalise(*ownKey_);
}

void DraftKeeper::Follow(const KeySession& keys) {
  const auto take = [this, &keys] {
    if (!keys.IsUnlocked()) return;  // locked: the key seen last stays
    if (!keys.HasKeyPair()) {
      SetOwnPublicKey(0, {}, {});
      return;
    }
    const store::KeyStoreImage& image = keys.Image();
    SetOwnPublicKey(image.keySize.value_or(0), image.myModulus, image.myPublicKey);
  };
  connect(&keys, &KeySession::changed, this, take);
  connect(&keys, &KeySession::unlocked, this, take);
  // The signals report later changes only; a session that is already unlocked is read here.
  take();
}

void DraftKeeper::SetOwnPublicKey(int bits, std::string_view modulusHex, std::string_view exponentHex) {
  // The old key goes before the new one is looked at, so a text that does not parse leaves no key
  // rather than a stale one.
  if (ownKey_) pubkey::RsaPublicKeyFinalise(*ownKey_);
  ownKey_.reset();
  if (modulusHex.empty() || exponentHex.empty()) return;
  auto key = std::make_unique<pubkey::RsaPublicKey>();
  pubkey::RsaPublicKeyInit(*key);
  try {
    pubkey::RsaPublicKeyAssignHex(*key, bits, modulusHex, exponentHex);
  } catch (const std::exception&) {
    pubkey::RsaPublicKeyFinalise(*key);
    return;
  }
  ownKey_ = std::move(key);
  // With a key at hand, losing it later is worth a fresh notice.
  toldNoKey_ = false;
}

void DraftKeeper::Changed() {
  lastChange_ = parts_.clock();
  // Only the first change since the last write or discard sets this, so steady typing cannot push
  // the kLongest limit away.
  if (!pendingSince_) pendingSince_ = lastChange_;
  Schedule(std::chrono::milliseconds(0));
}

// Another document took this one's place: the user saved or gave up the work before.
void DraftKeeper::Replaced() {
  Discard();
  // The next document's drafts get a name of their own, even if the old file could not be removed.
  name_ = store::NewDraftName(parts_.random);
}

bool DraftKeeper::HasWork() const {
  const Document& doc = parts_.document;
  if (doc.IsSaved()) return false;
  // An untitled document with no text and no attachments has nothing to lose, even when it does
  // not count as saved.
  return !(doc.FileKind() == Document::Kind::kUntitled && doc.IsEmptyText() && doc.Attachments().isEmpty());
}

void DraftKeeper::Tick() {
  if (!pendingSince_) return;
  if (!HasWork()) {
    Discard();
    return;
  }
  const std::chrono::milliseconds now = parts_.clock();
  // With the first unwritten change at 0 s and the latest at 28 s, the pause would end at 31 s but
  // the longest wait at 30 s, so the draft is due at 30 s.
  const std::chrono::milliseconds due = std::min(lastChange_ + kPause, *pendingSince_ + kLongest);
  if (now < due) {
    Schedule(due - now);
    return;
  }
  Write();
}

void DraftKeeper::Discard() {
  pendingSince_.reset();
  if (!current_) return;
  try {
    store::RemoveDraft(*current_);
    // Reached only when the removal succeeded; after a failure the path stays, and a later Discard
    // tries again.
    current_.reset();
  } catch (const store::StoreError& e) {
    emit notice(QStringLiteral("The crash draft could not be removed: ") + QString::fromUtf8(e.what()));
  }
}

void DraftKeeper::Adopt(const std::filesystem::path& draft) {
  std::string stem = draft.filename().string();
  // Cuts by length without comparing the ending. The min keeps the subtraction from wrapping
  // around when the name is shorter than the extension.
  stem.resize(stem.size() - std::min(stem.size(), store::kDraftExtension.size()));
  name_ = std::move(stem);
  current_ = draft;
}

void DraftKeeper::Write() {
  // Cleared before the outcome is known: after a failed write, the next attempt comes with the
  // next change.
  pendingSince_.reset();
  const Document& doc = parts_.document;
  // Declared outside the branch so that it lives until WriteDraft has used the wrap made from it.
  std::optional<store::MessageDraftKey> messageKey;
  store::DraftWrap wrap = store::NoDraftKey{};
  if (doc.MessageKeys()) {
    messageKey.emplace(*doc.MessageKeys());
    wrap = messageKey->Wrap();
  } else if (ownKey_) {
    // The wrap borrows the key; ownKey_ goes on owning it.
    wrap = store::OwnPublicKeyWrap{ownKey_.get()};
  } else {
    const bool expected = keyPairExpected_ && keyPairExpected_();
    if (!toldNoKey_) emit notice(QString::fromLatin1(expected ? kNoDraftUntilUnlocked : kNoDraftKept));
    toldNoKey_ = true;
    return;
  }
  store::Draft draft;
  std::string text = doc.Text();
  draft.text = crypto::SecureString(std::move(text));  // the plain copy is wiped as it moves
  draft.fileName = doc.FileName().toStdString();
  draft.messageType = doc.MessageType();
  draft.savedAt = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  // Without a nameInClear_ callback the name is shown; when the callback says no, the label stays
  // unset.
  if (doc.FileName().isEmpty())
    draft.label = kUntitledDraft;
  else if (!nameInClear_ || nameInClear_())
    draft.label = QFileInfo(doc.FileName()).fileName().toStdString();
  try {
    current_ = store::WriteDraft(parts_.folder, name_, draft, wrap, parts_.random);
    // A success rearms the notice, so a run of failures is reported once and a later run again.
    toldFailure_ = false;
  } catch (const store::StoreError& e) {
    if (!toldFailure_) emit notice(QStringLiteral("The crash draft could not be written: ") + QString::fromUtf8(e.what()));
    toldFailure_ = true;
  }
}

void DraftKeeper::Schedule(std::chrono::milliseconds delay) { parts_.schedule(delay); }

}  // namespace lockleaf::ui
