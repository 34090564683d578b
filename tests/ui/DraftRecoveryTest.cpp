// Crash drafts across runs of the whole editor: a run that dies leaves a sealed draft,
// the next start offers it back through the prompt seam (Yes, No, a wrong password,
// Cancel, a damaged draft, a lock while something is asked), and a clean close or save
// leaves none.
#include <QDialog>
#include <QFile>
#include <QTextCursor>

#include <chrono>

#include "UiTestSupport.h"
#include "store/Draft.h"
#include "ui/model/DraftKeeper.h"
#include "ui/model/KeySession.h"
#include "ui/shell/DraftRecovery.h"

namespace lockleaf::ui {
namespace {

using namespace std::chrono_literals;
using test::Click;
using test::SetField;
using test::TestData;
namespace fs = std::filesystem;

constexpr const char* kFilePassword = "Tulip&Anchor 7";  // of msg_type1_attachments.xml
constexpr const char* kProgramPassword = "Juniper*Falls*31";  // of store_alice

// The script runs later, when the window opens, so it captures by value. The password is copied,
// but field is copied as a bare pointer and must outlive the script, as the string literals passed
// here do.
ScriptedPrompt::WindowScript Give(const char* field, const QString& password) {
  return [=](QDialog& w) {
    SetField(&w, field, password);
    Click(&w, "BitBtnGO");
  };
}
ScriptedPrompt::WindowScript MessagePassword(const QString& p) { return Give("EditMessagePassword", p); }
ScriptedPrompt::WindowScript ProgramPassword(const QString& p) { return Give("EditProgramPassword", p); }
ScriptedPrompt::WindowScript CancelWindow() {
  return [](QDialog& w) { Click(&w, "BitBtnCancel"); };
}

// A file that cannot be opened gives an empty array, not a failure.
QByteArray Bytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The editor over one program folder, started and "crashed" (dropped without closing)
// as often as a test likes, on a clock that moves only when told.
struct Runs {
  // The key store and the message are copied into the folder before the first Start, so the
  // program finds them there and the tests write to copies, not to the test data.
  Runs() {
    QFile::copy(TestData(QStringLiteral("store_alice/settingsrsa.bin")), Dir() + QStringLiteral("settingsrsa.bin"));
    QFile::copy(TestData(QStringLiteral("msg_type1_attachments.xml")), File());
    Start();
  }
  // Ends in a slash, so file names can be appended directly.
  QString Dir() const { return folder.path() + QLatin1Char('/'); }
  QString File() const { return Dir() + QStringLiteral("diary.xml"); }
  fs::path Drafts() const { return fs::path(Dir().toStdString()) / "drafts"; }
  std::vector<store::DraftEntry> List() const { return store::ListDrafts(Drafts()); }

  // The clock is a lambda on now, which belongs to Runs and not to the program, so time carries on
  // from one run to the next.
  void Start() { program = std::make_unique<Program>(Dir(), prompt, random, [this] { return now; }); }
  // The program is destroyed without close(), so the code that clears drafts on a clean close is
  // not asked to run. It is reset before Start because make_unique would otherwise build the new
  // program while the old one still existed. Clearing the prompt last makes later counts cover the
  // new run alone.
  void Crash() {
    program.reset();
    Start();
    prompt.Clear();
  }
  TFormMain& Main() { return program->Main(); }
  void Type(const QString& text) { test::EditorHarness::TypeInto(Main().MemoMain(), text); }
  // No timer is driven here: the clock is moved past the pause and the keeper ticked by hand, so a
  // draft is written before this returns.
  void Pause() {
    now += DraftKeeper::kPause;
    program->Drafts().Tick();
  }
  // The diary opened as File > Open opens it, then typed into, then a pause.
  void OpenTypeAndPause(const QString& typed) {
    // The answers are queued before the menu item is triggered, because the file choice and the
    // password are asked for during that call.
    prompt.openFiles.push_back(File());
    prompt.windows.push_back(MessagePassword(QString::fromUtf8(kFilePassword)));
    Main().Item("MenuItemOpen")->trigger();
    // A failed ASSERT in this helper leaves the helper and not the calling test, which is why the
    // tests go on to check the list of drafts themselves.
    ASSERT_EQ(Main().Doc().FileName(), File());
    // Moves to the end so that the typed text is appended to the message.
    Main().MemoMain()->moveCursor(QTextCursor::End);
    Type(typed);
    Pause();
  }
  void Recover() {
    program->RecoverDrafts();
  }

  // The program is declared last and so destroyed first, while the folder, prompt, random source
  // and clock it was given still exist.
  QTemporaryDir folder;
  ScriptedPrompt prompt;
  pubkey::SeededRandom random{42};
  std::chrono::milliseconds now{1'000'000};
  std::unique_ptr<Program> program;
};

const QString kQuestion = QStringLiteral("Lockleaf closed without saving diary.xml. Recover the unsaved text?");

TEST(DraftRecovery, YesAndTheMessagePasswordBringTheFileBackWithTheUnsavedTextAndTheFileUntouched) {
  Runs runs;
  const QByteArray onDisk = Bytes(runs.File());
  runs.OpenTypeAndPause(QStringLiteral("Typed after the last save."));
  // The whole document text is remembered, not just the typed sentence, since recovery must bring
  // back the message together with the addition.
  const std::string typed = runs.Main().DocumentText();
  ASSERT_EQ(runs.List().size(), 1u);
  runs.Crash();

  runs.prompt.confirms.push_back(true);
  // The first password differs from the right one in its last character. It must give one error
  // and a second window, not end the recovery.
  runs.prompt.windows.push_back(MessagePassword(QStringLiteral("Tulip&Anchor 8")));
  runs.prompt.windows.push_back(MessagePassword(QString::fromUtf8(kFilePassword)));
  runs.Recover();
  EXPECT_TRUE(runs.prompt.unexpected.isEmpty()) << runs.prompt.unexpected.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(runs.prompt.Texts(ScriptedPrompt::Kind::Question), QStringList{kQuestion});
  EXPECT_EQ(runs.prompt.Texts(ScriptedPrompt::Kind::Error), QStringList{QStringLiteral("Wrong password")});
  // One password for the draft; the file opens with it without asking again.
  EXPECT_EQ(runs.prompt.Texts(ScriptedPrompt::Kind::Window).size(), 2);
  EXPECT_EQ(runs.Main().DocumentText(), typed);
  EXPECT_EQ(runs.Main().Doc().FileName(), runs.File());
  EXPECT_EQ(runs.Main().Attachments().size(), 2) << "the file's attachments come back";
  EXPECT_FALSE(runs.Main().CurrentFileSaved()) << "the recovered text is unsaved work";
  EXPECT_TRUE(runs.Main().Doc().CanSaveInPlace()) << "Save needs no password: the keys came with the file";
  // Recovery changes the editor and leaves the file alone: the bytes equal those read before the
  // crash.
  EXPECT_EQ(Bytes(runs.File()), onDisk);
  // The draft stays until the recovered work is saved or given up; later drafts replace it.
  ASSERT_EQ(runs.List().size(), 1u);
  // The new run's keeper has taken over the old run's draft as its own, which is why the next
  // write replaces it and the count stays at one.
  EXPECT_EQ(runs.program->Drafts().Current(), runs.List()[0].path);
  runs.Type(QStringLiteral("!"));
  runs.Pause();
  EXPECT_EQ(runs.List().size(), 1u);
  runs.Main().MenuItemSaveClick();
  // Saving alone is not checked for the removal; the tick after it, with the clock unmoved, gives
  // the keeper its turn to delete the draft.
  runs.program->Drafts().Tick();
  EXPECT_TRUE(runs.List().empty()) << "a clean save removes the draft";
}

TEST(DraftRecovery, NoWipesTheDraftCancelKeepsItAndALockKeepsItShowingNothing) {
  enum class Answer { kNo, kCancelPassword, kLockAtQuestion, kLockAtPassword };
  for (const Answer answer : {Answer::kNo, Answer::kCancelPassword, Answer::kLockAtQuestion, Answer::kLockAtPassword}) {
    SCOPED_TRACE(static_cast<int>(answer));
    Runs runs;
    runs.OpenTypeAndPause(QStringLiteral("lost?"));
    runs.Crash();
    // Three of the four cases answer Yes to the question, so what keeps the text hidden there is
    // the cancel or the lock and not the answer.
    runs.prompt.confirms.push_back(answer != Answer::kNo);
    if (answer == Answer::kCancelPassword) runs.prompt.windows.push_back(CancelWindow());
    // The right password is given while the lock falls, so a correct entry must still show nothing
    // once the program has locked.
    if (answer == Answer::kLockAtPassword) runs.prompt.windows.push_back(MessagePassword(QString::fromUtf8(kFilePassword)));
    const ScriptedPrompt::Kind lockAt =
        answer == Answer::kLockAtQuestion ? ScriptedPrompt::Kind::Question : ScriptedPrompt::Kind::Window;
    if (answer == Answer::kLockAtQuestion || answer == Answer::kLockAtPassword) {
      // The hook locks the program while the chosen prompt is open. It takes lockAt by value and
      // ignores prompts of another kind, so the password case passes the question unlocked.
      runs.prompt.whileOpen = [&runs, lockAt](ScriptedPrompt::Kind kind, const QString&) {
        if (kind == lockAt) runs.program->Epoch().Lock();
      };
    }
    runs.Recover();
    // The hook is removed once Recover has returned, so no later prompt in this round locks the
    // program.
    runs.prompt.whileOpen = nullptr;
    EXPECT_TRUE(runs.prompt.unexpected.isEmpty()) << runs.prompt.unexpected.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(runs.Main().DocumentText(), "") << "nothing is shown";
    EXPECT_TRUE(runs.Main().Doc().FileName().isEmpty());
    // A draft is deleted on an explicit No alone; cancelling or locking leaves it for another
    // start.
    EXPECT_EQ(runs.List().size(), answer == Answer::kNo ? 0u : 1u);
    const bool locked = answer == Answer::kLockAtQuestion || answer == Answer::kLockAtPassword;
    // The notice about the lock must appear in both lock cases and be absent in the other two, so
    // a plain cancel is not reported as a lock.
    EXPECT_EQ(runs.prompt.Texts(ScriptedPrompt::Kind::Information).contains(QString::fromLatin1(kRecoveryCancelledByLock)),
              locked);
  }
}

TEST(DraftRecovery, ADraftUnderTheOwnKeyAsksTheProgramPasswordUntilItIsRight) {
  Runs runs;
  // Unlocking makes the public key available. The new document has no message key, so its draft is
  // sealed with the public key.
  ASSERT_TRUE(runs.program->Keys().Unlock(kProgramPassword));
  runs.Type(QStringLiteral("A new document, never saved."));
  runs.Pause();
  ASSERT_EQ(runs.List().size(), 1u);
  EXPECT_EQ(runs.List()[0].wrap, store::DraftWrapKind::kOwnPublicKey);
  runs.Crash();

  runs.prompt.confirms.push_back(true);
  // The crash dropped the unlocked session, so the program password is needed to open the draft. A
  // wrong one is reported and asked for again.
  runs.prompt.windows.push_back(ProgramPassword(QStringLiteral("not it")));
  runs.prompt.windows.push_back(ProgramPassword(QString::fromUtf8(kProgramPassword)));
  runs.Recover();
  EXPECT_TRUE(runs.prompt.unexpected.isEmpty()) << runs.prompt.unexpected.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(runs.prompt.Texts(ScriptedPrompt::Kind::Question),
            QStringList{QStringLiteral("Lockleaf closed without saving Untitled. Recover the unsaved text?")});
  EXPECT_EQ(runs.prompt.Texts(ScriptedPrompt::Kind::Error), QStringList{QStringLiteral("Wrong password")});
  EXPECT_EQ(runs.Main().DocumentText(), "A new document, never saved.");
  EXPECT_TRUE(runs.Main().Doc().FileName().isEmpty());
  EXPECT_TRUE(runs.Main().HasUnsavedWork());
}

TEST(DraftRecovery, ADamagedDraftIsSetAsideAndSaidSoItsTextNeverShown) {
  enum class Damage { kNotADraft, kTamperedText };
  for (const Damage damage : {Damage::kNotADraft, Damage::kTamperedText}) {
    SCOPED_TRACE(static_cast<int>(damage));
    Runs runs;
    runs.OpenTypeAndPause(QStringLiteral("tampered"));
    // The path is taken before the crash and used afterwards, since the draft keeps its name when
    // the program starts again.
    const fs::path draft = runs.List().at(0).path;
    runs.Crash();
    QFile f(QString::fromStdString(draft.string()));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    if (damage == Damage::kNotADraft) {
      // No answers are queued for this case: a file that is not a draft must be set aside without
      // a question or a password.
      bytes = "no draft at all";
    } else {
      // Flipping the lowest bit always changes the byte. The rest of the draft stays as it was, so
      // the question and the password still come first and the damage shows when the text is
      // unsealed.
      bytes[bytes.size() - 40] = char(bytes[bytes.size() - 40] ^ 1);  // in the sealed text
      runs.prompt.confirms.push_back(true);
      runs.prompt.windows.push_back(MessagePassword(QString::fromUtf8(kFilePassword)));
    }
    f.resize(0);
    // Reading left the position at the old end and resize does not move it back; without the seek
    // the new bytes would start there, after a gap.
    f.seek(0);
    f.write(bytes);
    // Closing flushes the changed bytes to disk before Recover reads them.
    f.close();

    runs.Recover();
    EXPECT_TRUE(runs.prompt.unexpected.isEmpty()) << runs.prompt.unexpected.join(QLatin1Char('\n')).toStdString();
    const QStringList errors = runs.prompt.Texts(ScriptedPrompt::Kind::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("set aside as ") + QString::fromStdString(draft.filename().string()) +
                                   QStringLiteral(".damaged")))
        << errors[0].toStdString();
    // A draft set aside no longer counts as one: it is gone from the list, though its file still
    // exists under the longer name.
    EXPECT_TRUE(runs.List().empty());
    EXPECT_TRUE(fs::exists(draft.string() + ".damaged"));
    EXPECT_EQ(runs.Main().DocumentText(), "");
  }
}

TEST(DraftRecovery, SeveralDraftsAreOfferedInTurnAndOneShownTheRestKept) {
  Runs runs;
  runs.OpenTypeAndPause(QStringLiteral(" first run"));
  runs.Crash();
  // Each start begins locked, so the second and third runs unlock again before they have a key to
  // seal their untitled text with.
  ASSERT_TRUE(runs.program->Keys().Unlock(kProgramPassword));
  runs.Type(QStringLiteral("second run"));
  runs.Pause();
  runs.Crash();
  ASSERT_TRUE(runs.program->Keys().Unlock(kProgramPassword));
  runs.Type(QStringLiteral("third run"));
  runs.Pause();
  runs.Crash();
  ASSERT_EQ(runs.List().size(), 3u);
  // Newest first: No to the third run's, Yes to the second's; the first's waits.
  const fs::path first = runs.List()[2].path;
  // Two answers for three drafts: after the Yes the offering must stop, and a question about the
  // first run's draft would find no answer queued.
  runs.prompt.confirms = {false, true};
  runs.prompt.windows.push_back(ProgramPassword(QString::fromUtf8(kProgramPassword)));
  runs.Recover();
  EXPECT_TRUE(runs.prompt.unexpected.isEmpty()) << runs.prompt.unexpected.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(runs.Main().DocumentText(), "second run");
  EXPECT_EQ(runs.prompt.Texts(ScriptedPrompt::Kind::Information),
            QStringList{QStringLiteral("1 more unsaved text(s) are kept for the next start.")});
  // Of three drafts the refused one is deleted. The second run's stays although its text is shown,
  // because it is not saved yet, and the first run's waits, which makes two.
  ASSERT_EQ(runs.List().size(), 2u);
  EXPECT_TRUE(fs::exists(first));
}

TEST(DraftRecovery, ACleanCloseLeavesNoDraftAndNeitherDoesDiscardingTheWork) {
  for (const bool saveFirst : {true, false}) {
    Runs runs;
    runs.OpenTypeAndPause(QStringLiteral(" closing"));
    ASSERT_EQ(runs.List().size(), 1u);
    if (saveFirst) {
      runs.Main().MenuItemSaveClick();
    } else {
      // Queued only when the work is unsaved. After a save the close must ask nothing, which the
      // check on unexpected prompts confirms.
      runs.prompt.confirms.push_back(true);  // close losing the work
    }
    EXPECT_TRUE(runs.Main().close());
    // No tick comes between closing and this check, so the draft must be gone by the time close()
    // returns.
    EXPECT_TRUE(runs.List().empty()) << saveFirst;
    EXPECT_TRUE(runs.prompt.unexpected.isEmpty());
  }
}

}  // namespace
}  // namespace lockleaf::ui
