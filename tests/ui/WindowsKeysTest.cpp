// The receiver settings window through the prompt seam: the password panel, the
// password change, key generation off the UI thread and the public key export.
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "pubkey/Fingerprint.h"
#include "pubkey/Rsa.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/ProgramPassword.h"
#include "store/PublicKeyFile.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/keys/PasswordGate.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"

namespace lockleaf::ui {
namespace {

using test::EditorHarness;

// Opens the store_alice store. Stores built from the default store_initial open with "mango"
// instead, which is refused here.
constexpr const char* kAlicePassword = "Juniper*Falls*31";

// Each test gets a harness of its own with its own store directory. Two views of the keys are
// compared throughout: Shown() is what the session holds in memory, while LoadKeyStore(Dir(),
// password) reads what is on disk. A check on one says nothing about the other, so tests about
// saving need the disk view.
class WindowsKeys : public ::testing::Test {
 protected:
  explicit WindowsKeys(const QString& store = QStringLiteral("store_initial")) : h(store) {}

  TFormReceiverSettings& Window() { return h.program->ReceiverSettings(); }
  store::ProgramState& State() { return h.program->State(); }
  KeySession& Session() { return Window().Session(); }
  const store::KeyStoreImage& Shown() { return Session().Image(); }
  // The lock goes through the epoch of this window's session, yet it is expected to reach the send
  // window too: the tests check the password field, gate and friends list there after this one
  // call.
  void LockProgram() { Session().Epoch().Lock(); }
  std::filesystem::path Dir() const { return std::filesystem::path(h.Dir().toStdString()); }

  // Opens the window from its menu item and runs `script` while it is shown.
  void Show(std::function<void(TFormReceiverSettings&)> script) {
    // The script has to be queued before the menu item is triggered, because the window is shown
    // and the script run inside Trigger. It is captured by value, so the queued entry owns its
    // copy. When Show returns the script has finished, and callers check its results at once.
    h.prompt.windows.push_back([this, script](QDialog&) { script(Window()); });
    h.Trigger("MenuItemRecediverSettings");
  }
  // Only types and presses the button. It does not check the outcome, so that wrong passwords and
  // damaged stores can go through it as well; callers follow up with Locked().
  void Unlock(TFormReceiverSettings& w, const QString& password) {
    test::SetSecretText(*w.PanelGate->EditPassword, password);
    w.PanelGate->BitBtnActivate->click();
  }

  EditorHarness h;
};

class WindowsKeysAlice : public WindowsKeys {
 protected:
  WindowsKeysAlice() : WindowsKeys(QStringLiteral("store_alice")) {}
};

// True only when the gate is up and both group boxes are hidden. A mixed state, say the gate up
// with one group box still showing, gives false, so EXPECT_FALSE(Locked(w)) alone does not prove a
// complete unlock. isHidden() looks at each widget's own flag and does not depend on the window
// being on screen.
bool Locked(TFormReceiverSettings& w) {
  return !w.PanelGate->isHidden() && w.GroupBoxSetChangePassword->isHidden() &&
         w.GroupBoxPublicPrivateKeys->isHidden();
}

TEST_F(WindowsKeysAlice, PanelUnlocksWithTheRightPasswordOnlyAndLocksOnEveryShow) {
  EXPECT_EQ(h.Main().windowTitle(), "Untitled \u2013 Lockleaf");
  Show([&](TFormReceiverSettings& w) {
    EXPECT_TRUE(Locked(w));
    Unlock(w, "mango");  // the default password no longer opens this store
    EXPECT_TRUE(Locked(w));
    // A refused password stays in the field; the accepted one below is cleared.
    EXPECT_EQ(test::SecretFieldText(*w.PanelGate->EditPassword), "mango");
    Unlock(w, kAlicePassword);
    EXPECT_FALSE(Locked(w));
    EXPECT_TRUE(test::SecretFieldText(*w.PanelGate->EditPassword).isEmpty());
    EXPECT_EQ(w.EditUsernameNickname->text(), "alice");
    EXPECT_EQ(w.ComboBoxKeysize->currentText(), "2048");
  });
  // The refused "mango" brought up no message either: the only sign of a wrong password on the
  // panel is that it stays locked.
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
  EXPECT_TRUE(Session().IsUnlocked());
  EXPECT_EQ(Shown().keySize, 2048);
  EXPECT_EQ(Shown().myPublicKey, "00000101");
  // Unlocking the settings window also fills the friends list of the send window, although that
  // window keeps its own gate up, as the second half of this test shows.
  EXPECT_EQ(h.program->Send().Friends().size(), 2u);
  EXPECT_EQ(h.Main().windowTitle(), "Untitled \u2013 Lockleaf \u2013 alice");

  // Shown again: locked again, and unlocking here leaves the send window asking too.
  Show([&](TFormReceiverSettings& w) {
    EXPECT_TRUE(Locked(w));
    Unlock(w, kAlicePassword);
  });
  // The cast relies on the next window opened being the send window, so this entry must be queued
  // right before MenuItemSend is triggered.
  h.prompt.windows.push_back([](QDialog& send) {
    EXPECT_FALSE(static_cast<TFormSend&>(send).PanelGate->isHidden());
  });
  h.prompt.confirms.push_back(true);  // the unsaved-work question in front of Send
  h.Trigger("MenuItemSend");
  EXPECT_TRUE(h.prompt.unexpected.empty());

  // A lock empties both panels' fields.
  test::SetSecretText(*Window().PanelGate->EditPassword, "typed");
  test::SetSecretText(*h.program->Send().PanelGate->EditPassword, "typed");
  // Called outside a Show script, so the fields must be emptied by the lock itself and not by a
  // window being opened.
  LockProgram();
  EXPECT_TRUE(Window().PanelGate->EditPassword->IsEmpty());
  EXPECT_TRUE(h.program->Send().PanelGate->EditPassword->IsEmpty());
}

TEST_F(WindowsKeysAlice, ChangingThePassword) {
  // The cases share one store and run in order. opensWith is the password the store must accept
  // after the case; only the last case changes it, so a case added after that one must give the
  // new password as its current one.
  const struct {
    const char* name;
    QString current, fresh, confirm;
    // Expected result of Locked() after Change is pressed. It is false in all four cases: neither
    // a refusal nor a successful change brings the gate back.
    bool relocks;
    QStringList messages;
    QStringList fieldsAfter;  // current, new, confirmation
    std::string opensWith;
  } cases[] = {
      // The fields are taken when Change is pressed, whatever follows.
      {"wrong current password is named", "mango", "x", "x", false, {"The current program password is wrong"},
       {"", "", ""}, kAlicePassword},
      {"different new passwords", kAlicePassword, "one", "two", false,
       {"New passwords are not identical"}, {"", "", ""}, kAlicePassword},
      {"empty new password", kAlicePassword, "", "", false, {"The new program password must not be empty"},
       {"", "", ""}, kAlicePassword},
      {"new password set", kAlicePassword, "Cedar#9-Quill-Orbit", "Cedar#9-Quill-Orbit", false,
       {"New password is set"}, {"", "", ""}, "Cedar#9-Quill-Orbit"},
  };
  // Carries the password that opens the store from one case to the next, so each case unlocks with
  // what the previous one left behind.
  std::string opens = kAlicePassword;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.prompt.Clear();
    // Read before the window is opened, so the comparison below covers unlocking as well as the
    // refused change.
    const std::string before = store::ReadFileBytes(Dir() / "settingsrsa.bin");
    Show([&](TFormReceiverSettings& w) {
      Unlock(w, QString::fromStdString(opens));
      // ASSERT leaves only the lambda. The checks after Show still run for this case.
      ASSERT_FALSE(Locked(w));
      test::SetSecretText(*w.EditCurrentPassword, c.current);
      test::SetSecretText(*w.EditNewPassword, c.fresh);
      test::SetSecretText(*w.EditConfirmNewPassword, c.confirm);
      w.BitBtnChangePassword->click();
      EXPECT_EQ(Locked(w), c.relocks);
      EXPECT_EQ(QStringList({test::SecretFieldText(*w.EditCurrentPassword), test::SecretFieldText(*w.EditNewPassword),
                             test::SecretFieldText(*w.EditConfirmNewPassword)}),
                c.fieldsAfter);
    });
    EXPECT_EQ(h.prompt.Messages(), c.messages);
    EXPECT_TRUE(store::CheckProgramPassword(Dir(), c.opensWith));
    // A refused change must leave the file identical to the byte. After a successful one the bytes
    // may differ, so the old password must be refused and the content is compared field by field
    // under the new one.
    if (c.opensWith == kAlicePassword) {
      EXPECT_EQ(store::ReadFileBytes(Dir() / "settingsrsa.bin"), before);
    } else {
      EXPECT_FALSE(store::CheckProgramPassword(Dir(), kAlicePassword));
      EXPECT_TRUE(Session().IsUnlocked()) << "the session goes on under the new password";
      const store::KeyStoreImage image = store::LoadKeyStore(Dir(), c.opensWith);
      EXPECT_EQ(image.username, "alice");
      EXPECT_EQ(image.keySize, 2048);
      EXPECT_EQ(image.myPublicKey, "00000101");
      // Guards the index into friends below; a lost list would otherwise be read out of bounds.
      ASSERT_EQ(image.friends.size(), 2u);
      EXPECT_EQ(image.friends[0].nickname, "bob");
    }
    opens = c.opensWith;
  }
}

// The own key texts decrypt what their public half encrypts.
void ExpectWorkingPair(const store::KeyStoreImage& s) {
  // keySize is optional and is dereferenced below, so an image without a pair has to stop here.
  // The ASSERT returns from this helper only, not from the calling test.
  ASSERT_TRUE(s.keySize.has_value());
  pubkey::RsaPublicKey pub;
  pubkey::RsaPrivateKey priv;
  pubkey::RsaPublicKeyInit(pub);
  pubkey::RsaPrivateKeyInit(priv);
  // Both halves are built from the same modulus, each with its own exponent. If any of the three
  // stored texts did not belong with the others, the decrypted text would not match.
  pubkey::RsaPublicKeyAssignHex(pub, *s.keySize, s.myModulus, s.myPublicKey);
  pubkey::RsaPrivateKeyAssignHex(priv, *s.keySize, s.myModulus, s.myPrivateKey);
  // PKCS#1 encryption padding is random; the fixed seed makes it the same on every run. The 18
  // characters of the secret fit one block even with the smallest key used here: 1024 bits are 128
  // bytes, less 11 for padding leaves 117.
  pubkey::SeededRandom random(7);
  const std::string secret = "a message password";
  const std::string sealed = pubkey::RsaEncryptString(random, pubkey::RsaPaddingPkcs1, pub, secret);
  EXPECT_EQ(pubkey::RsaDecryptString(pubkey::RsaPaddingPkcs1, priv, sealed), secret);
  pubkey::RsaPublicKeyFinalise(pub);
  pubkey::RsaPrivateKeyFinalise(priv);
}

TEST_F(WindowsKeys, GeneratingAsksOnlyWhenKeysExist) {
  ASSERT_FALSE(State().IsRSAKeysGenerated);
  std::string firstModulus;
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    w.ComboBoxKeysize->setCurrentText(QStringLiteral("1024"));  // still offered, and quick
    w.BitBtnGenerate->click();
    // Messages() does not include questions, which is why the absence of one is checked separately
    // through Texts().
    EXPECT_TRUE(h.prompt.Texts(ScriptedPrompt::Kind::Question).isEmpty());
    EXPECT_EQ(h.prompt.Messages(), QStringList({"Keys generated"}));
    EXPECT_TRUE(State().IsRSAKeysGenerated);
    EXPECT_EQ(Shown().keySize, 1024);
    // The click returns only once generation is over, so the button must already have its normal
    // text back and be enabled.
    EXPECT_EQ(w.BitBtnGenerate->text(), "&Generate");
    EXPECT_TRUE(w.BitBtnGenerate->isEnabled());
    ExpectWorkingPair(store::LoadKeyStore(Dir(), "mango"));
    // Copied into a string of its own, because the pair in the session is replaced further down.
    firstModulus = Shown().myModulus;

    // No has to come before Yes: both rounds compare with firstModulus, and after a Yes the stored
    // modulus differs from it for good.
    for (const bool yes : {false, true}) {
      h.prompt.Clear();
      h.prompt.confirms.push_back(yes);
      w.BitBtnGenerate->click();
      const QStringList questions = h.prompt.Texts(ScriptedPrompt::Kind::Question);
      ASSERT_EQ(questions.size(), 1);
      EXPECT_EQ(h.prompt.questionCaptions, QStringList({"You have already a pair of RSA keys"}));
      EXPECT_TRUE(questions.front().startsWith("By changing your keys you have to \r\n"));
      EXPECT_TRUE(questions.front().endsWith("LOST FOREVER.\r\nDo you want to proceed?"));
      // With No the stored modulus is still firstModulus, so "differs" is false and equals yes;
      // with Yes it differs, and true equals true.
      EXPECT_EQ(store::LoadKeyStore(Dir(), "mango").myModulus != firstModulus, yes) << "answer " << yes;
      EXPECT_EQ(h.prompt.Messages(), yes ? QStringList({"Keys generated"}) : QStringList());
    }
  });
  ExpectWorkingPair(store::LoadKeyStore(Dir(), "mango"));
}

TEST_F(WindowsKeys, GenerationKeepsTheEventLoopRunningAndRefusesOtherCommands) {
  auto& w = Window();
  // The fake generator finishes only after the UI thread has run a timer: were the
  // generation on the UI thread, that timer could not fire while it runs.
  std::atomic<bool> timerFired{false};
  // Runs on the generating thread and waits there for the flag the UI thread sets, hence the
  // atomic. The wait gives up after 5000 ms, so a timer that never fires cannot hang the test. The
  // fixed seed makes the pair repeatable for a given size.
  w.keyGenerator = [&](int bits) {
    QElapsedTimer waited;
    waited.start();
    while (!timerFired && waited.elapsed() < 5000) QThread::msleep(5);
    pubkey::SeededRandom random(11);
    return MakeKeyPair(bits, random);
  };
  bool sawWaitState = false;
  // Called while generation is in progress. The single-shot timer belongs to the calling thread's
  // event loop, so it fires only if that loop keeps turning. The result is kept in sawWaitState
  // and checked after the window has closed.
  w.onGenerationRunning = [&] {
    sawWaitState = w.BitBtnGenerate->text() == "Please wait..." && !w.BitBtnGenerate->isEnabled() &&
                   !w.BitBtnSave->isEnabled() && !w.BitBtnCancel->isEnabled() &&
                   !w.BitBtnExportPublicKey->isEnabled() && !w.ComboBoxKeysize->isEnabled();
    QTimer::singleShot(20, [&] { timerFired = true; });
    // Closing the window while the keys are generated is refused.
    w.reject();
  };
  Show([&](TFormReceiverSettings& win) {
    Unlock(win, "mango");
    win.BitBtnGenerate->click();
    // Still visible after the click has returned, although reject() was called in the middle of
    // it: the refused close is not made up for once the keys are ready.
    EXPECT_TRUE(win.isVisible());
  });
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(sawWaitState);
  EXPECT_EQ(h.prompt.Messages(), QStringList({"Keys generated"}));
  EXPECT_TRUE(w.BitBtnSave->isEnabled());
  ExpectWorkingPair(store::LoadKeyStore(Dir(), "mango"));
}

TEST_F(WindowsKeys, ExportingTheOwnPublicKey) {
  const QString target = h.Dir() + "me.PublicKey";
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    w.BitBtnExportPublicKey->click();  // no keys yet
  });
  EXPECT_EQ(h.prompt.Messages(), QStringList({"Generate a pair of keys first"}));
  // The refusal comes before any file dialog is opened.
  EXPECT_TRUE(h.prompt.fileDialogTitles.empty());

  h.prompt.Clear();
  // Answers for two file dialogs, used in order: the empty name stands for a cancelled dialog, the
  // second is the file to write.
  h.prompt.saveFiles = {QString(), target};
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    // Save is never pressed, so the exported row below must take its name from this field. The
    // non-ASCII letter also checks that the name survives the trip through the file.
    w.EditUsernameNickname->setText("Zoë");
    w.ComboBoxKeysize->setCurrentText(QStringLiteral("1024"));
    w.BitBtnGenerate->click();
    w.BitBtnExportPublicKey->click();  // cancelled
    EXPECT_FALSE(QFile::exists(target));
    w.BitBtnExportPublicKey->click();
  });
  EXPECT_EQ(h.prompt.Messages(),
            QStringList({"Keys generated", "Public key exported : \r\n" + target}));
  const auto row = store::ImportPublicKey(target.toStdString());
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(*row, (store::FriendRow{"Zoë", "1024", Shown().myPublicKey, Shown().myModulus}));
}

TEST_F(WindowsKeys, NewKeysAreInTheStoreAsSoonAsTheyAreGenerated) {
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    EXPECT_EQ(w.EditFingerprint->text(), "(no key pair)");
    // A new store's key size entry belongs to no pair: a new pair gets the default.
    EXPECT_EQ(w.ComboBoxKeysize->currentText(), "3072");
    w.EditUsernameNickname->setText("carol");
    w.BitBtnGenerate->click();
    w.BitBtnCancel->click();  // Cancel keeps the keys: they are saved already
  });
  // Without this the comparisons below could pass by setting one empty text against another.
  ASSERT_FALSE(Shown().myModulus.empty());
  const store::KeyStoreImage image = store::LoadKeyStore(Dir(), "mango");
  EXPECT_EQ(image.keySize, 3072);
  EXPECT_EQ(image.myModulus, Shown().myModulus);
  EXPECT_EQ(image.myPublicKey, Shown().myPublicKey);
  EXPECT_EQ(image.myPrivateKey, Shown().myPrivateKey);
  EXPECT_EQ(image.username, "") << "the user name still waits for Save";
  // The fingerprint in the window must follow a generation at once; it is computed here from the
  // texts read back from disk.
  EXPECT_EQ(Window().EditFingerprint->text().toStdString(),
            pubkey::KeyFingerprint(image.myModulus, image.myPublicKey));

  // Unlocking again shows the stored pair, and replacing it is asked for.
  h.prompt.confirms.push_back(true);
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    EXPECT_EQ(Shown().myModulus, image.myModulus);
    w.BitBtnGenerate->click();
  });
  // The window was closed and reopened in between, so the question has to come from the pair found
  // in the store.
  EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question).size(), 1);
  EXPECT_NE(Shown().myModulus, image.myModulus);
  EXPECT_EQ(store::LoadKeyStore(Dir(), "mango").myModulus, Shown().myModulus);
  EXPECT_TRUE(h.prompt.unexpected.empty());
}

TEST_F(WindowsKeys, ExportNeedsAStoredPairAndAUserName) {
  const QString target = h.Dir() + "me.PublicKey";
  State().IsRSAKeysGenerated = true;  // what settings.ini says proves nothing
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    w.BitBtnExportPublicKey->click();
    w.BitBtnGenerate->click();
    // Emptied after a pair exists, so the second export can be refused for the missing name alone.
    w.EditUsernameNickname->clear();
    w.BitBtnExportPublicKey->click();  // no user name yet
  });
  EXPECT_TRUE(h.prompt.unexpected.empty()) << "no question: the store held no pair";
  EXPECT_TRUE(h.prompt.fileDialogTitles.empty());
  EXPECT_FALSE(QFile::exists(target));
  const QStringList messages = h.prompt.Messages();
  // The size is asserted first because the three entries are indexed below: one per click, in the
  // order export, generate, export.
  ASSERT_EQ(messages.size(), 3) << messages.join('|').toStdString();
  EXPECT_EQ(messages[0], "Generate a pair of keys first");
  EXPECT_EQ(messages[1], "Keys generated");
  EXPECT_TRUE(messages[2].startsWith("Please enter your username / nickname first")) << messages[2].toStdString();
}

// Same store as WindowsKeysAlice. The tests here look at a pair that is already in the store,
// whatever the program's own flag says about it.
class WindowsKeysFromElsewhere : public WindowsKeys {
 protected:
  WindowsKeysFromElsewhere() : WindowsKeys(QStringLiteral("store_alice")) {}
};

TEST_F(WindowsKeysFromElsewhere, AStoredPairIsReplacedOnlyAfterTheQuestionWhateverTheFlag) {
  ASSERT_FALSE(State().IsRSAKeysGenerated);  // no settings.ini: the flag is off
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, kAlicePassword);
    // alice.PublicKey's fingerprint, worked out with sha256sum and grouped by hand.
    EXPECT_EQ(w.EditFingerprint->text(), "0029 4452 233F 62D9 B470 C529 0418 6449");
    // Read-only, yet reachable with the Tab key, so the fingerprint can be read without a mouse.
    EXPECT_TRUE(w.EditFingerprint->isReadOnly() && (w.EditFingerprint->focusPolicy() & Qt::TabFocus));
    // No answer is queued for this question. The test counts on the prompt recording the caption
    // and answering No in that case.
    w.BitBtnGenerate->click();  // answered No
  });
  EXPECT_EQ(h.prompt.questionCaptions, QStringList({"You have already a pair of RSA keys"}));
  EXPECT_EQ(h.prompt.Messages(), QStringList());
  const store::KeyStoreImage stored = store::LoadKeyStore(Dir(), kAlicePassword);
  EXPECT_EQ(stored.myModulus, Shown().myModulus);
  EXPECT_EQ(stored.myPublicKey, "00000101");
}

// The window shows the store as it is on disk: a pair another program stored
// while the window was open is the one exported, never the one shown before.
TEST_F(WindowsKeysFromElsewhere, TheExportedPublicKeyIsTheOneStoredNow) {
  const QString target = h.Dir() + "me.PublicKey";
  h.prompt.saveFiles = {target};
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, kAlicePassword);
    // Another program (lockleaf-cli) replaces the stored pair while the window is open.
    store::SaveKeyPair(Dir(), kAlicePassword, 1024, "3", "5", "ABCDEF01");
    w.BitBtnExportPublicKey->click();
    // Exporting also refreshes the fingerprint on display. Mind the argument order: KeyFingerprint
    // takes the modulus first, while SaveKeyPair and FriendRow put the public exponent before it.
    // The short texts need not form a usable pair, as nothing is encrypted with them.
    EXPECT_EQ(w.EditFingerprint->text().toStdString(), pubkey::KeyFingerprint("ABCDEF01", "3"));
  });
  const auto row = store::ImportPublicKey(target.toStdString());
  ASSERT_TRUE(row.has_value());
  // The name is still "alice": storing another pair leaves the user name alone.
  EXPECT_EQ(*row, (store::FriendRow{"alice", "1024", "3", "ABCDEF01"}));
}

TEST_F(WindowsKeys, ADamagedStoreIsNamedAndTheWindowStaysLocked) {
  const std::string good = store::ReadFileBytes(Dir() / "settingsrsa.bin");
  // Cuts the last 16 bytes off the file. The password typed below is the right one, so the message
  // must blame the store; a merely wrong password brings no message at all.
  store::WriteFileBytes(good.substr(0, good.size() - 16), Dir() / "settingsrsa.bin");
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    EXPECT_TRUE(Locked(w));
  });
  EXPECT_EQ(h.prompt.Messages(), QStringList({"The key store settingsrsa.bin is damaged"}));
}

TEST_F(WindowsKeysAlice, LockingThePanelsHidesBothWindowsContent) {
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, kAlicePassword);
    ASSERT_FALSE(Locked(w));
    test::SetSecretText(*w.PanelGate->EditPassword, "typed");
    test::SetSecretText(*w.EditCurrentPassword, "half typed");
    // Locks while the window is open and unlocked, with text half typed in two fields. The send
    // window is never opened in this test, yet its gate must be up and its friends list empty
    // afterwards.
    LockProgram();
    EXPECT_TRUE(Locked(w));
    EXPECT_TRUE(test::SecretFieldText(*w.PanelGate->EditPassword).isEmpty());
    EXPECT_TRUE(test::SecretFieldText(*w.EditCurrentPassword).isEmpty());
    EXPECT_TRUE(w.EditUsernameNickname->text().isEmpty()) << "what the window showed of the store goes";
    EXPECT_TRUE(h.program->Send().GateShown());
    EXPECT_TRUE(h.program->Send().Friends().empty());
  });
}

// The hints go once their step is done: the default password's while it still
// opens the store, the key pair's while there is none.
TEST_F(WindowsKeys, HintsGoOnceTheirStepIsDone) {
  // Gives one flag per hint in the order passed. isVisibleTo(&w) also counts hidden parents below
  // the window, so a label inside a hidden group box is reported as hidden even if its own flag is
  // not set.
  const auto shown = [](TFormReceiverSettings& w, std::initializer_list<QWidget*> hints) {
    QList<bool> visible;
    for (QWidget* hint : hints) visible << hint->isVisibleTo(&w);
    return visible;
  };
  Show([&](TFormReceiverSettings& w) {
    EXPECT_EQ(shown(w, {w.PanelGate->LabelDefPassword1, w.PanelGate->LabelDefaultCaption1}), QList<bool>({true, true}));
    Unlock(w, "mango");
    EXPECT_EQ(shown(w, {w.LabelDefPassword, w.LabelDefaultCaption, w.LabelInfo, w.LabelInfo2}),
              QList<bool>({true, true, true, true}));
    w.ComboBoxKeysize->setCurrentText(QStringLiteral("1024"));
    w.BitBtnGenerate->click();
    // Generating a pair removes LabelInfo2 only. The other three stay until the password has been
    // changed, after which all four are gone.
    EXPECT_EQ(shown(w, {w.LabelDefPassword, w.LabelDefaultCaption, w.LabelInfo, w.LabelInfo2}),
              QList<bool>({true, true, true, false}));
    test::SetSecretText(*w.EditCurrentPassword, QStringLiteral("mango"));
    test::SetSecretText(*w.EditNewPassword, QStringLiteral("Cedar#9-Quill-Orbit"));
    test::SetSecretText(*w.EditConfirmNewPassword, QStringLiteral("Cedar#9-Quill-Orbit"));
    w.BitBtnChangePassword->click();
    EXPECT_EQ(shown(w, {w.LabelDefPassword, w.LabelDefaultCaption, w.LabelInfo, w.LabelInfo2}),
              QList<bool>({false, false, false, false}));
  });
  EXPECT_EQ(h.prompt.Messages(), QStringList({"Keys generated", "New password is set"}));
  // Nothing is unlocked this time: the gate has to drop the default-password hints before any
  // password is typed.
  Show([&](TFormReceiverSettings& w) {
    EXPECT_EQ(shown(w, {w.PanelGate->LabelDefPassword1, w.PanelGate->LabelDefaultCaption1}),
              QList<bool>({false, false}));
  });
}

TEST_F(WindowsKeys, TheWeakKeySizeIsMarkedAndTheSizesStayNumbers) {
  struct Case {
    int size;
    bool weak;
  };
  for (const Case c : {Case{1024, true}, Case{2048, false}, Case{3072, false}, Case{4096, false}}) {
    SCOPED_TRACE(c.size);
    Show([&](TFormReceiverSettings& w) {
      Unlock(w, "mango");
      // Selects by the plain number, which works only while the item texts carry no mark; with
      // "1024 (weak)" as the text there would be no item to match.
      w.ComboBoxKeysize->setCurrentText(QString::number(c.size));
      EXPECT_EQ(w.ComboBoxKeysize->currentData().toInt(), c.size);
      EXPECT_EQ(w.LabelKeysizeWeak->isVisibleTo(&w), c.weak);
      EXPECT_EQ(w.ComboBoxKeysize->accessibleDescription(), c.weak ? "weak" : "");
      // The cast gives null for any other kind of delegate, and displayText is called on the
      // result.
      const auto* delegate = qobject_cast<QStyledItemDelegate*>(w.ComboBoxKeysize->itemDelegate());
      ASSERT_NE(delegate, nullptr);
      // The mark is added when the item is drawn: the text "1024" is displayed as "1024 (weak)",
      // while "2048" stays "2048".
      EXPECT_EQ(delegate->displayText(w.ComboBoxKeysize->currentText(), QLocale()),
                QString::number(c.size) + (c.weak ? " (weak)" : ""));
    });
  }
}

}  // namespace
}  // namespace lockleaf::ui
