// The crash draft keeper on a hand-moved clock: when drafts are written (after a pause,
// and at the latest half a minute into steady typing), which key seals them, that
// nothing is written without a key, and that saving, replacing or closing removes them.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "UiTestSupport.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "store/Draft.h"
#include "store/KeyPairTexts.h"
#include "store/MessageKey.h"
#include "ui/model/Document.h"
#include "ui/model/DraftKeeper.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"

namespace lockleaf::ui {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kPassword = "Orchard-Lantern-58";

// The pair is generated on the first call and kept in a function static, so the tests that need an
// RSA pair share one and pay for key generation once per process.
const store::KeyPairTexts& OwnPair() {
  static const store::KeyPairTexts pair = [] {
    pubkey::SeededRandom random(99);
    return store::GenerateKeyPairTexts(1024, random);
  }();
  return pair;
}

// The keeper of a document with a clock and a timer that move only when the test says.
struct KeeperRig {
  // The keeper sits in an optional and is built in the constructor body, after the members its two
  // lambdas reach through this. It is declared after dir, random, doc, now and due, so it is also
  // destroyed before them.
  KeeperRig() {
    // The rig holds a single due time: a new timer request overwrites the one before it, and
    // nothing runs until Advance reaches that time.
    keeper.emplace(DraftKeeperParts{doc, Folder(), random, [this] { return now; },
                                    [this](std::chrono::milliseconds delay) { due = now + delay; }});
    QObject::connect(&*keeper, &DraftKeeper::notice, [this](const QString& text) { notices << text; });
  }
  // The rig names this subfolder but never creates it, so a test can tell from its existence
  // whether the keeper wrote anything at all.
  fs::path Folder() const { return fs::path(dir.path().toStdString()) / "drafts"; }

  // Moves the clock on, running the timer whenever it comes due on the way.
  void Advance(std::chrono::milliseconds by) {
    // The end of the step is fixed first, because the loop moves now. A Tick that asks for another
    // timer is served in the same call if the new time still falls within the step.
    const std::chrono::milliseconds until = now + by;
    // The comparison includes the end point, so a timer due exactly at the end runs, and
    // Advance(0ms) runs one that is due at this very moment.
    while (due && *due <= until) {
      // The clock stops at the due time before Tick, so the keeper reads the moment its timer
      // fired and not the end of the step.
      now = *due;
      // Cleared before Tick, since Tick may set a new due time through the timer callback and
      // clearing afterwards would lose it.
      due.reset();
      keeper->Tick();
    }
    now = until;
  }
  void Type(const QString& more) { doc.SetEditorText(doc.EditorText() + more); }
  std::vector<store::DraftEntry> Drafts() const { return store::ListDrafts(Folder()); }

  QTemporaryDir dir;
  pubkey::SeededRandom random{5};
  Document doc;
  std::chrono::milliseconds now{500'000};
  std::optional<std::chrono::milliseconds> due;
  std::optional<DraftKeeper> keeper;
  QStringList notices;
};

// Derives the message key from the password again, as a reader without the writer's key object
// would. The text is copied into a string because the draft it is viewed in is a temporary that
// ends with the statement.
std::string TextOf(const store::DraftEntry& entry, const char* password = kPassword) {
  const store::MessageDraftKey key(store::MessageKey::FromPassword(password));
  return std::string(store::ReadDraft(entry.path, key.Wrap()).text.View());
}

TEST(DraftKeeper, WritesThreeSecondsAfterTypingPausesAndAtTheLatestEveryThirtySeconds) {
  KeeperRig rig;
  rig.doc.SetMessageKey(store::MessageKey::FromPassword(kPassword));
  rig.Type(QStringLiteral("a"));
  // The two steps meet exactly at the pause: nothing may exist at kPause - 1ms, and the next
  // millisecond must bring the write.
  rig.Advance(DraftKeeper::kPause - 1ms);
  EXPECT_TRUE(rig.Drafts().empty()) << "one millisecond before the pause is over";
  rig.Advance(1ms);
  ASSERT_EQ(rig.Drafts().size(), 1u);
  EXPECT_EQ(TextOf(rig.Drafts()[0]), "a");

  // Steady typing, a key every second: no pause, so the longest wait decides.
  const auto start = rig.now;
  // Each round types first and then moves one second, so when the clock stands at start + 30 s
  // thirty letters have been typed. The draft written then holds "a" and 30 times "b", 31
  // characters.
  for (int second = 1; second <= 45; ++second) {
    rig.Type(QStringLiteral("b"));
    rig.Advance(1s);
    const std::string text = TextOf(rig.Drafts()[0]);
    // Rounds 31 to 45 match neither branch; the check after the loop covers them by finding the
    // draft still at 31 characters.
    if (rig.now - start < DraftKeeper::kLongest) {
      EXPECT_EQ(text, "a") << "written while typing went on after " << second << " s";
    } else if (rig.now - start == DraftKeeper::kLongest) {
      EXPECT_EQ(text.size(), 1u + 30u) << "the text typed by the thirtieth second";
    }
  }
  EXPECT_EQ(TextOf(rig.Drafts()[0]).size(), 1u + 30u) << "the next write waits for its own thirty seconds";
  // The last "b" was typed at start + 44 s and the clock stands at 45 s, so a pause of three
  // seconds ends at 47 s, inside this step. The write then picks up all 45 letters.
  rig.Advance(DraftKeeper::kPause);
  EXPECT_EQ(TextOf(rig.Drafts()[0]), "a" + std::string(45, 'b'));
  ASSERT_EQ(rig.Drafts().size(), 1u) << "one document keeps one draft";
  EXPECT_EQ(rig.keeper->Current(), rig.Drafts()[0].path);
}

// A key press in a large new document must not read the whole text back from the
// editor: the keeper asks after every change whether there is work to keep.
TEST(DraftKeeper, DecidingThatANewDocumentHasWorkReadsNoText) {
  KeeperRig rig;
  const QString text(1 << 20, QLatin1Char('x'));
  int reads = 0;
  // The counter sits in the callback that hands out the text, so one read of the million
  // characters is enough to fail the test.
  rig.doc.SetTextSource([&] {
    ++reads;
    return text;
  });
  // The length comes from its own callback, which lets the document tell that it is not empty
  // without fetching the text.
  rig.doc.SetTextLengthSource([&] { return text.size(); });
  for (int key = 0; key < 5; ++key) {
    rig.doc.TextChanged();
    // Five steps of one millisecond stay far below the pause, so no write falls due and a counted
    // read could come only from the deciding.
    rig.Advance(1ms);
  }
  EXPECT_EQ(reads, 0);
}

TEST(DraftKeeper, SealsUnderTheMessageKeyFirstThenTheOwnPublicKey) {
  KeeperRig rig;
  const auto& pair = OwnPair();
  // Both keys are present for the first write, which makes the check below one of precedence: the
  // message key must win over the public key.
  rig.keeper->SetOwnPublicKey(pair.bits, pair.modulus, pair.publicKey);
  rig.doc.Start(QStringLiteral("/nowhere/diary.xml"), Document::Kind::kMessage, store::kTypePassword,
                QStringLiteral("kept"), {}, {}, true);
  rig.doc.SetMessageKey(store::MessageKey::FromPassword(kPassword));
  rig.Type(QStringLiteral(" and more"));
  rig.Advance(DraftKeeper::kPause);
  ASSERT_EQ(rig.Drafts().size(), 1u);
  EXPECT_EQ(rig.Drafts()[0].wrap, store::DraftWrapKind::kMessageKey);
  // The label, readable from the listing without a key, carries the last part of the path; the
  // full path is checked further down, after unsealing.
  EXPECT_EQ(rig.Drafts()[0].label, "diary.xml");
  EXPECT_EQ(TextOf(rig.Drafts()[0]), "kept and more");

  // Taking the message key away leaves the public key as the one to seal with. The next write must
  // replace the earlier draft, so the count stays at one.
  rig.doc.SetMessageKey(std::nullopt);
  rig.Type(QStringLiteral("!"));
  rig.Advance(DraftKeeper::kPause);
  ASSERT_EQ(rig.Drafts().size(), 1u);
  EXPECT_EQ(rig.Drafts()[0].wrap, store::DraftWrapKind::kOwnPublicKey);
  pubkey::RsaPrivateKey priv;
  pubkey::RsaPrivateKeyInit(priv);
  pubkey::RsaPrivateKeyAssignHex(priv, pair.bits, pair.modulus, pair.privateKey.View());
  // The unwrap object holds a pointer to priv, so the key must stay initialised until ReadDraft
  // has returned; it is finalised after that.
  const store::Draft back = store::ReadDraft(rig.Drafts()[0].path, store::OwnPrivateKeyUnwrap{&priv});
  pubkey::RsaPrivateKeyFinalise(priv);
  EXPECT_EQ(std::string(back.text.View()), "kept and more!");
  EXPECT_EQ(back.fileName, "/nowhere/diary.xml");
  EXPECT_EQ(back.messageType, store::kTypePassword);
}

TEST(DraftKeeper, WithoutAnyKeyNoDraftIsKeptAndTheUserIsToldOnce) {
  KeeperRig rig;
  rig.Type(QStringLiteral("typed into a new document"));
  rig.Advance(DraftKeeper::kPause);
  rig.Type(QStringLiteral(" and more"));
  // A second wait with unsaved text and still no key: the notice must not be repeated.
  rig.Advance(DraftKeeper::kLongest);
  EXPECT_FALSE(fs::exists(rig.Folder()));
  EXPECT_EQ(rig.notices, QStringList{QString::fromLatin1(kNoDraftKept)});
  // A key pair made later starts the drafts at the next pause.
  rig.keeper->SetOwnPublicKey(OwnPair().bits, OwnPair().modulus, OwnPair().publicKey);
  rig.Type(QStringLiteral("."));
  rig.Advance(DraftKeeper::kPause);
  ASSERT_EQ(rig.Drafts().size(), 1u);
  // This document never had a file name, so the label falls back to the constant for untitled
  // work.
  EXPECT_EQ(rig.Drafts()[0].label, kUntitledDraft);
}

TEST(DraftKeeper, AKeyPairNotSeenYetIsNamedInTheNotice) {
  KeeperRig rig;
  // The callback reports a key pair the keeper has not been given. Still nothing can be sealed,
  // but the notice changes from kNoDraftKept to kNoDraftUntilUnlocked.
  rig.keeper->SetKeyPairExpected([] { return true; });
  rig.Type(QStringLiteral("x"));
  rig.Advance(DraftKeeper::kPause);
  EXPECT_FALSE(fs::exists(rig.Folder()));
  EXPECT_EQ(rig.notices, QStringList{QString::fromLatin1(kNoDraftUntilUnlocked)});
}

TEST(DraftKeeper, TheFileNameStaysSealedWhenNoRecentFilesAreKept) {
  KeeperRig rig;
  // With this callback returning false the label must be empty, although the document has a file
  // name that would otherwise appear there.
  rig.keeper->SetNameInClear([] { return false; });
  rig.doc.Start(QStringLiteral("/nowhere/diary.xml"), Document::Kind::kMessage, store::kTypePassword, {}, {}, {},
                true);
  rig.doc.SetMessageKey(store::MessageKey::FromPassword(kPassword));
  rig.Type(QStringLiteral("x"));
  rig.Advance(DraftKeeper::kPause);
  ASSERT_EQ(rig.Drafts().size(), 1u);
  EXPECT_EQ(rig.Drafts()[0].label, "");
}

TEST(DraftKeeper, SavingReplacingOrDiscardingTheWorkRemovesTheDraft) {
  enum class End { kSaved, kUndoneToSaved, kReplaced, kDiscarded };
  for (const End end : {End::kSaved, End::kUndoneToSaved, End::kReplaced, End::kDiscarded}) {
    SCOPED_TRACE(static_cast<int>(end));
    KeeperRig rig;
    rig.doc.Start(QStringLiteral("/nowhere/a.xml"), Document::Kind::kMessage, store::kTypePassword,
                  QStringLiteral("saved"), {}, {}, true);
    rig.doc.SetMessageKey(store::MessageKey::FromPassword(kPassword));
    rig.Type(QStringLiteral(" unsaved"));
    rig.Advance(DraftKeeper::kPause);
    ASSERT_EQ(rig.Drafts().size(), 1u);
    switch (end) {
      case End::kSaved:
        rig.doc.MarkSaved();
        break;
      case End::kUndoneToSaved:
        // "saved" is the text the document was started with, so going back to it ends the unsaved
        // work without any call to MarkSaved.
        rig.doc.SetEditorText(QStringLiteral("saved"));
        break;
      case End::kReplaced:
        rig.doc.New();
        break;
      case End::kDiscarded:
        // Here the keeper is told directly and the document still holds its unsaved text, yet the
        // long wait below must not bring the draft back.
        rig.keeper->Discard();
        break;
    }
    rig.Advance(0ms);  // the tick the change asked for, without waiting for a pause
    EXPECT_TRUE(rig.Drafts().empty());
    EXPECT_EQ(rig.keeper->Current(), std::nullopt);
    rig.Advance(DraftKeeper::kLongest);
    EXPECT_TRUE(rig.Drafts().empty()) << "nothing unsaved, nothing written";
  }
}

TEST(DraftKeeper, KeepsTheOwnPublicKeyAcrossALockAndWritesWhileLocked) {
  QTemporaryDir data;
  const QString dir = data.path() + QLatin1Char('/');
  // The key file has to be in the folder before Unlock is called on the session. This folder is
  // separate from the one the rig writes drafts to.
  ASSERT_TRUE(QFile::copy(test::TestData(QStringLiteral("store_alice/settingsrsa.bin")), dir + "settingsrsa.bin"));
  LockEpoch epoch;
  pubkey::SeededRandom random(3);
  KeySession keys(fs::path(dir.toStdString()), epoch, random);
  KeeperRig rig;
  // The keeper follows the session before it is unlocked, so it is listening when the public key
  // becomes available.
  rig.keeper->Follow(keys);
  ASSERT_TRUE(keys.Unlock("Juniper*Falls*31"));
  epoch.Lock();
  ASSERT_FALSE(keys.IsUnlocked());
  // The document has no message key, so this draft can be sealed only with the public key kept
  // from before the lock.
  rig.Type(QStringLiteral("typed while locked"));
  rig.Advance(DraftKeeper::kPause);
  ASSERT_EQ(rig.Drafts().size(), 1u);
  EXPECT_EQ(rig.Drafts()[0].wrap, store::DraftWrapKind::kOwnPublicKey);
  EXPECT_TRUE(rig.notices.isEmpty());
}

}  // namespace
}  // namespace lockleaf::ui
