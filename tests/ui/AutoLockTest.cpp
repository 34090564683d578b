// Auto-lock: the idle timer on a hand-moved clock, input seen application-wide, and
// what a lock does to the program's secrets and to the open windows.
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <chrono>

#include <QDialog>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "store/EditorSettings.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "ui/security/AutoLock.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/keys/PasswordGate.h"
#include "ui/model/KeySession.h"

namespace lockleaf::ui {
namespace {

using namespace std::chrono_literals;
using test::EditorHarness;
using test::TestData;

// Opens the password panels of the store_alice test data, and also reads that store straight from
// disk in the import test.
constexpr const char* kAlicePassword = "Juniper*Falls*31";

// A clock that moves only when the test says so.
struct HandClock {
  // The start value itself carries no meaning, as the tests move the clock by adding to it and
  // judge by elapsed time.
  std::chrono::milliseconds now{1'000'000};
  // The returned function captures this, so it reads the current value of now at each call. The
  // HandClock must therefore outlive whatever holds the function and stay at the same address.
  Clock AsClock() {
    return [this] { return now; };
  }
};

// Check is called by hand after each clock step, so no real time passes and no event loop has to
// run. The counter shows how often the lock callback fired, which tells a repeated lock from a
// single one.
TEST(AutoLockTimer, LocksOncePerIdleStretchAtTheLimitAndNeverWhenOff) {
  HandClock clock;
  int locks = 0;
  AutoLock lock(clock.AsClock(), [&] { ++locks; });
  lock.SetMinutes(10);

  clock.now += 10min - 1ms;
  lock.Check();
  EXPECT_EQ(locks, 0) << "one millisecond early";
  clock.now += 1ms;
  lock.Check();
  EXPECT_EQ(locks, 1);
  clock.now += 30min;
  lock.Check();
  EXPECT_EQ(locks, 1) << "a locked program is not locked again until input comes";

  // Input after a lock arms the timer again. The two steps of 9 minutes make 18, well past the
  // limit of 10, so the count stays at 1 only because the second NoteActivity starts a new
  // stretch.
  lock.NoteActivity();
  clock.now += 9min;
  lock.Check();
  lock.NoteActivity();  // input restarts the stretch
  clock.now += 9min;
  lock.Check();
  EXPECT_EQ(locks, 1);
  // 9 + 1 minutes since the last input is exactly the limit, which already counts as reached.
  clock.now += 1min;
  lock.Check();
  EXPECT_EQ(locks, 2);

  // The lock just counted has used up its stretch, so without this input the check after
  // SetMinutes(3) could not lock again.
  lock.NoteActivity();
  lock.SetMinutes(0);
  clock.now += 24h;
  lock.Check();
  EXPECT_EQ(locks, 2) << "0 minutes never locks";
  // Setting a delay does not restart the stretch: the 24 hours that passed while locking was off
  // still count, so the next check locks at once.
  lock.SetMinutes(3);  // a shorter delay counts from the last input
  lock.Check();
  EXPECT_EQ(locks, 3);
}

TEST(AutoLockTimer, KeyboardAndMouseInputAnywhereRestartTheStretchOtherEventsDoNot) {
  HandClock clock;
  int locks = 0;
  // The timer is never told about the line edit below, so it can learn of the events only by
  // watching the whole application.
  AutoLock lock(clock.AsClock(), [&] { ++locks; });
  lock.SetMinutes(1);
  QLineEdit somewhere;

  clock.now += 50s;
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(&somewhere, &key);
  // 50 + 50 seconds would be past the one-minute limit, so a count of 0 proves that the key press
  // was noticed at the 50-second mark.
  clock.now += 50s;
  lock.Check();
  EXPECT_EQ(locks, 0) << "the key press restarted the stretch";

  QMouseEvent click(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&somewhere, &click);
  clock.now += 50s;
  lock.Check();
  EXPECT_EQ(locks, 0) << "the click restarted the stretch";

  // Repaints and timers are no user input.
  QEvent paint(QEvent::UpdateRequest);
  QApplication::sendEvent(&somewhere, &paint);
  QEvent show(QEvent::Show);
  QApplication::sendEvent(&somewhere, &show);
  // The click is now 50 + 10 = 60 seconds old, exactly the limit. Had the update request or the
  // show event counted as input, the stretch would be 10 seconds long and no lock would come.
  clock.now += 10s;
  lock.Check();
  EXPECT_EQ(locks, 1);
}

// The whole program on alice's store, its auto-lock on a hand-moved clock.
class AutoLockProgram : public ::testing::Test {
 protected:
  AutoLockProgram() : h(QStringLiteral("store_alice")) {
    // The old program is destroyed before its successor is built. Assigning the new one directly
    // would construct it first, and two programs would briefly work on the same folder.
    h.program.reset();
    h.program = std::make_unique<Program>(h.Dir(), h.prompt, h.random, clock.AsClock());
  }
  store::ProgramState& State() { return h.program->State(); }
  std::filesystem::path Dir() const { return std::filesystem::path(h.Dir().toStdString()); }
  // Moves the clock and runs the check in one step, so a lock happens inside this call and its
  // effects can be tested on the next line.
  void IdleFor(std::chrono::milliseconds idle) {
    clock.now += idle;
    h.program->Lock().Check();
  }

  // Declared before the harness, so it is destroyed after it: the program in the harness holds a
  // clock function that points here.
  HandClock clock;
  EditorHarness h;
};

TEST_F(AutoLockProgram, IdleProgramForgetsItsSecretsAndRaisesBothPanelsKeepingTheDocument) {
  h.Main().SetDocumentText("draft that must survive\r\n");
  h.Main().MarkSaved();
  const std::string storeBefore = store::ReadFileBytes(Dir() / "settingsrsa.bin");
  TFormReceiverSettings& settings = h.program->ReceiverSettings();
  TFormSend& send = h.program->Send();

  // The steps are queued before the menu item is triggered and run while the window is open, so
  // the lock strikes an open, unlocked window.
  h.prompt.windows.push_back([&](QDialog&) {
    test::SetSecretText(*settings.PanelGate->EditPassword, kAlicePassword);
    settings.PanelGate->BitBtnActivate->click();
    ASSERT_FALSE(settings.GateShown());
    ASSERT_FALSE(settings.Session().Image().myPrivateKey.empty());
    // The send window was not unlocked itself; opening the settings panel is enough to fill its
    // friends list.
    ASSERT_EQ(send.Friends().size(), 2u);
    test::SetSecretText(*settings.EditNewPassword, QStringLiteral("half typed"));

    IdleFor(10min);
    EXPECT_TRUE(settings.GateShown());
    EXPECT_TRUE(send.GateShown());
    EXPECT_FALSE(settings.Session().IsUnlocked());
    EXPECT_TRUE(settings.Session().Image().myPrivateKey.empty());
    EXPECT_TRUE(settings.Session().Image().myModulus.empty());
    EXPECT_TRUE(settings.Session().Image().myPublicKey.empty());
    EXPECT_TRUE(State().CurrentProgramPassword.empty());
    EXPECT_TRUE(send.Friends().empty()) << "the friends list of the store image is dropped";
    EXPECT_TRUE(settings.EditUsernameNickname->text().isEmpty());
    EXPECT_TRUE(test::SecretFieldText(*settings.EditNewPassword).isEmpty()) << "a half-typed password is a secret too";

    // Unlocking again brings the whole store image back.
    test::SetSecretText(*settings.PanelGate->EditPassword, kAlicePassword);
    // The second unlock has to restore nickname, friends and private key from the store, since the
    // lock emptied the image in memory.
    settings.PanelGate->BitBtnActivate->click();
    EXPECT_FALSE(settings.GateShown());
    EXPECT_EQ(settings.EditUsernameNickname->text(), QStringLiteral("alice"));
    EXPECT_EQ(send.Friends().size(), 2u);
    EXPECT_FALSE(settings.Session().Image().myPrivateKey.empty());
  });
  h.Trigger("MenuItemRecediverSettings");
  EXPECT_EQ(h.Main().DocumentText(), "draft that must survive\r\n");
  EXPECT_EQ(store::ReadFileBytes(Dir() / "settingsrsa.bin"), storeBefore) << "locking writes nothing";
  EXPECT_TRUE(h.prompt.Messages().isEmpty()) << h.prompt.Messages().join(QLatin1Char('|')).toStdString();
}

TEST_F(AutoLockProgram, UnlockedSendWindowKeepsAFriendImportedBeforeTheLock) {
  h.Main().MarkSaved();
  TFormSend& send = h.program->Send();
  // Answers the file dialog that the add-friend button opens further down.
  h.prompt.openFiles = {TestData(QStringLiteral("alice.PublicKey"))};
  h.prompt.windows.push_back([&](QDialog&) {
    test::SetSecretText(*send.PanelGate->EditPassword, kAlicePassword);
    send.PanelGate->BitBtnActivate->click();
    ASSERT_FALSE(send.GateShown());
    send.BitBtnAddFriend->click();
    ASSERT_EQ(send.Friends().size(), 3u);
    IdleFor(11min);
    EXPECT_TRUE(send.GateShown());
  });
  h.Trigger("MenuItemSend");
  // Reads the store afresh from disk, so the third friend counts only if it was written, not
  // merely held in the window's list when the lock came.
  const store::KeyStoreImage image = store::LoadKeyStore(Dir(), kAlicePassword);
  ASSERT_EQ(image.friends.size(), 3u);
  EXPECT_EQ(image.friends[2].nickname, "alice");
  EXPECT_FALSE(send.Session().IsUnlocked());
}

TEST_F(AutoLockProgram, KeysGeneratedAcrossALockAreDropped) {
  TFormReceiverSettings& settings = h.program->ReceiverSettings();
  const bool hadKeys = State().IsRSAKeysGenerated;
  const std::string storeBefore = store::ReadFileBytes(Dir() / "settingsrsa.bin");
  // Replaces the form's key generation with one that uses a fixed seed.
  settings.keyGenerator = [](int bits) {
    pubkey::SeededRandom random(5);
    return MakeKeyPair(bits, random);
  };
  // Puts the lock in the middle of the generation: the panel is open when the button is clicked
  // and locked by the time the key pair is delivered.
  settings.onGenerationRunning = [&] { IdleFor(10min); };
  h.prompt.confirms = {true};  // replace the existing pair
  h.prompt.windows.push_back([&](QDialog&) {
    test::SetSecretText(*settings.PanelGate->EditPassword, kAlicePassword);
    settings.PanelGate->BitBtnActivate->click();
    ASSERT_FALSE(settings.GateShown());
    settings.ComboBoxKeysize->setCurrentText(QStringLiteral("1024"));
    settings.BitBtnGenerate->click();
    EXPECT_TRUE(settings.GateShown());
  });
  h.Trigger("MenuItemRecediverSettings");
  EXPECT_TRUE(settings.Session().Image().myPrivateKey.empty());
  EXPECT_EQ(store::ReadFileBytes(Dir() / "settingsrsa.bin"), storeBefore) << "the new pair reached the store";
  // The flag is compared with its earlier value, as a dropped pair must leave it as it was.
  EXPECT_EQ(State().IsRSAKeysGenerated, hadKeys);
  EXPECT_FALSE(h.prompt.Messages().contains(QStringLiteral("Keys generated")));
}

TEST_F(AutoLockProgram, DelayIsSetInTheSecurityGroupAndKeptForTheNextStart) {
  TFormReceiverSettings& settings = h.program->ReceiverSettings();
  h.prompt.windows.push_back([&](QDialog&) {
    EXPECT_FALSE(settings.GroupBoxSecurity->isVisibleTo(&settings)) << "behind the password panel";
    test::SetSecretText(*settings.PanelGate->EditPassword, kAlicePassword);
    settings.PanelGate->BitBtnActivate->click();
    EXPECT_EQ(settings.SpinEditAutoLockMinutes->value(), store::kDefaultAutoLockMinutes);
    settings.SpinEditAutoLockMinutes->setValue(2);
  });
  h.Trigger("MenuItemRecediverSettings");
  EXPECT_EQ(h.program->Lock().Minutes(), 2);
  // Placed directly in the state, so there is a secret whose removal shows the lock, without
  // opening a window again.
  State().CurrentProgramPassword = kAlicePassword;
  // Two minutes are far below the default delay, so this lock proves that the new value is in
  // force in the running program.
  IdleFor(2min);
  EXPECT_TRUE(State().CurrentProgramPassword.empty());

  ASSERT_TRUE(h.Close());
  EXPECT_EQ(store::LoadEditorSettings(Dir()).autoLockMinutes, 2);
  // A second program on the same folder plays the next start; both its timer and its spin box must
  // take the delay from the saved settings.
  h.program.reset();
  h.program = std::make_unique<Program>(h.Dir(), h.prompt, h.random, clock.AsClock());
  EXPECT_EQ(h.program->Lock().Minutes(), 2);
  EXPECT_EQ(h.program->ReceiverSettings().SpinEditAutoLockMinutes->value(), 2);
}

}  // namespace
}  // namespace lockleaf::ui
