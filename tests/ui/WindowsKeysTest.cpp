// The receiver settings window through the prompt seam: the password panel, the
// password change, key generation off the UI thread and the public key export.
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>

#include "ui/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "pubkey/Rsa.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/ProgramPassword.h"
#include "store/PublicKeyFile.h"
#include "ui/FormReceiverSettings.h"
#include "ui/FormSend.h"
#include "ui/PasswordGate.h"
#include "ui/Secrets.h"

namespace lockleaf::ui {
namespace {

using test::EditorHarness;

constexpr const char* kAlicePassword = "Juniper*Falls*31";

class WindowsKeys : public ::testing::Test {
 protected:
  explicit WindowsKeys(const QString& store = QStringLiteral("store_initial")) : h(store) {}

  TFormReceiverSettings& Window() { return *h.program->Context().FormReceiverSettings; }
  store::ProgramState& State() { return h.program->State(); }
  std::filesystem::path Dir() const { return std::filesystem::path(h.Dir().toStdString()); }

  // Opens the window from its menu item and runs `script` while it is shown.
  void Show(std::function<void(TFormReceiverSettings&)> script) {
    h.prompt.windows.push_back([this, script](QDialog&) { script(Window()); });
    h.Trigger("MenuItemRecediverSettings");
  }
  void Unlock(TFormReceiverSettings& w, const QString& password) {
    w.PanelGate->EditPassword->setText(password);
    w.PanelGate->BitBtnActivate->click();
  }

  EditorHarness h;
};

class WindowsKeysAlice : public WindowsKeys {
 protected:
  WindowsKeysAlice() : WindowsKeys(QStringLiteral("store_alice")) {}
};

bool Locked(TFormReceiverSettings& w) {
  return !w.PanelGate->isHidden() && w.GroupBoxSetChangePassword->isHidden() &&
         w.GroupBoxPublicPrivateKeys->isHidden();
}

TEST_F(WindowsKeysAlice, PanelUnlocksWithTheRightPasswordOnlyAndLocksOnEveryShow) {
  EXPECT_EQ(h.Main().windowTitle(), "Lockleaf v1.2");
  Show([&](TFormReceiverSettings& w) {
    EXPECT_TRUE(Locked(w));
    Unlock(w, "mango");  // the default password no longer opens this store
    EXPECT_TRUE(Locked(w));
    EXPECT_EQ(w.PanelGate->EditPassword->text(), "mango");
    Unlock(w, kAlicePassword);
    EXPECT_FALSE(Locked(w));
    EXPECT_TRUE(w.PanelGate->EditPassword->text().isEmpty());
    EXPECT_EQ(w.EditUsernameNickname->text(), "alice");
    EXPECT_EQ(w.ComboBoxKeysize->currentText(), "2048");
  });
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
  EXPECT_EQ(State().CurrentProgramPassword, kAlicePassword);
  EXPECT_EQ(State().KeySize, 2048);
  EXPECT_EQ(State().MyPublicKey, "00000101");
  EXPECT_EQ(h.program->Context().FormSend->Friends().size(), 2u);
  EXPECT_EQ(h.Main().windowTitle(), "Lockleaf v1.2 - alice");

  // Shown again: locked again, and unlocking here leaves the send window asking too.
  Show([&](TFormReceiverSettings& w) {
    EXPECT_TRUE(Locked(w));
    Unlock(w, kAlicePassword);
  });
  h.prompt.windows.push_back([](QDialog& send) {
    EXPECT_FALSE(static_cast<TFormSend&>(send).PanelGate->isHidden());
  });
  h.prompt.confirms.push_back(true);  // the unsaved-work question in front of Send
  h.Trigger("MenuItemSend");
  EXPECT_TRUE(h.prompt.unexpected.empty());

  // Forgetting the secrets empties both panels' fields.
  Window().PanelGate->EditPassword->setText("typed");
  h.program->Context().FormSend->PanelGate->EditPassword->setText("typed");
  ForgetSecrets(h.program->Context());
  EXPECT_TRUE(Window().PanelGate->EditPassword->text().isEmpty());
  EXPECT_TRUE(h.program->Context().FormSend->PanelGate->EditPassword->text().isEmpty());
}

TEST_F(WindowsKeysAlice, ChangingThePassword) {
  const struct {
    const char* name;
    QString current, fresh, confirm;
    bool relocks;
    QStringList messages;
    QStringList fieldsAfter;  // current, new, confirmation
    std::string opensWith;
  } cases[] = {
      {"wrong current password relocks silently", "mango", "x", "x", true, {}, {"mango", "x", "x"},
       kAlicePassword},
      {"different new passwords", kAlicePassword, "one", "two", false,
       {"New passwords are not identical"}, {"", "", ""}, kAlicePassword},
      {"new password set", kAlicePassword, "Cedar#9-Quill-Orbit", "Cedar#9-Quill-Orbit", false,
       {"New password is set"}, {"", "", ""}, "Cedar#9-Quill-Orbit"},
  };
  std::string opens = kAlicePassword;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    h.prompt.Clear();
    const std::string before = store::ReadFileBytes(Dir() / "settingsrsa.bin");
    Show([&](TFormReceiverSettings& w) {
      Unlock(w, QString::fromStdString(opens));
      ASSERT_FALSE(Locked(w));
      w.EditCurrentPassword->setText(c.current);
      w.EditNewPassword->setText(c.fresh);
      w.EditConfirmNewPassword->setText(c.confirm);
      w.BitBtnChangePassword->click();
      EXPECT_EQ(Locked(w), c.relocks);
      EXPECT_EQ(QStringList({w.EditCurrentPassword->text(), w.EditNewPassword->text(),
                             w.EditConfirmNewPassword->text()}),
                c.fieldsAfter);
    });
    EXPECT_EQ(h.prompt.Messages(), c.messages);
    EXPECT_TRUE(store::CheckProgramPassword(Dir(), c.opensWith));
    if (c.opensWith == kAlicePassword) {
      EXPECT_EQ(store::ReadFileBytes(Dir() / "settingsrsa.bin"), before);
    } else {
      EXPECT_FALSE(store::CheckProgramPassword(Dir(), kAlicePassword));
      EXPECT_EQ(State().CurrentProgramPassword, c.opensWith);
      const store::KeyStoreImage image = store::LoadKeyStore(Dir(), c.opensWith);
      EXPECT_EQ(image.username, "alice");
      EXPECT_EQ(image.keySize, 2048);
      EXPECT_EQ(image.myPublicKey, "00000101");
      ASSERT_EQ(image.friends.size(), 2u);
      EXPECT_EQ(image.friends[0].nickname, "bob");
    }
    opens = c.opensWith;
  }
}

// The own key texts decrypt what their public half encrypts.
void ExpectWorkingPair(const store::ProgramState& s) {
  pubkey::RsaPublicKey pub;
  pubkey::RsaPrivateKey priv;
  pubkey::RsaPublicKeyInit(pub);
  pubkey::RsaPrivateKeyInit(priv);
  pubkey::RsaPublicKeyAssignHex(pub, s.KeySize, s.MyModulus, s.MyPublicKey);
  pubkey::RsaPrivateKeyAssignHex(priv, s.KeySize, s.MyModulus, s.MyPrivateKey);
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
    w.BitBtnGenerate->click();  // 1024 is selected
    EXPECT_TRUE(h.prompt.Texts(ScriptedPrompt::Kind::Question).isEmpty());
    EXPECT_EQ(h.prompt.Messages(), QStringList({"Keys generated"}));
    EXPECT_TRUE(State().IsRSAKeysGenerated);
    EXPECT_EQ(State().KeySize, 1024);
    EXPECT_EQ(w.BitBtnGenerate->text(), "Generate");
    EXPECT_TRUE(w.BitBtnGenerate->isEnabled());
    ExpectWorkingPair(State());
    firstModulus = State().MyModulus;

    for (const bool yes : {false, true}) {
      h.prompt.Clear();
      h.prompt.confirms.push_back(yes);
      w.BitBtnGenerate->click();
      const QStringList questions = h.prompt.Texts(ScriptedPrompt::Kind::Question);
      ASSERT_EQ(questions.size(), 1);
      EXPECT_EQ(h.prompt.questionCaptions, QStringList({"You have already a pair of RSA keys"}));
      EXPECT_TRUE(questions.front().startsWith("By changing your keys you have to \r\n"));
      EXPECT_TRUE(questions.front().endsWith("LOST FOREVER.\r\nDo you want to proceed?"));
      EXPECT_EQ(State().MyModulus != firstModulus, yes) << "answer " << yes;
      EXPECT_EQ(h.prompt.Messages(), yes ? QStringList({"Keys generated"}) : QStringList());
    }
  });
  ExpectWorkingPair(State());
}

TEST_F(WindowsKeys, GenerationKeepsTheEventLoopRunningAndRefusesOtherCommands) {
  auto& w = Window();
  // The fake generator finishes only after the UI thread has run a timer: were the
  // generation on the UI thread, that timer could not fire while it runs.
  std::atomic<bool> timerFired{false};
  w.keyGenerator = [&](int bits, pubkey::RsaPrivateKey& priv, pubkey::RsaPublicKey& pub) {
    QElapsedTimer waited;
    waited.start();
    while (!timerFired && waited.elapsed() < 5000) QThread::msleep(5);
    pubkey::SeededRandom random(11);
    pubkey::RsaGenerateKeyPair(random, pub, priv, bits);
  };
  bool sawWaitState = false;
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
    EXPECT_TRUE(win.isVisible());
  });
  EXPECT_TRUE(timerFired);
  EXPECT_TRUE(sawWaitState);
  EXPECT_EQ(h.prompt.Messages(), QStringList({"Keys generated"}));
  EXPECT_TRUE(w.BitBtnSave->isEnabled());
  ExpectWorkingPair(State());
}

TEST_F(WindowsKeys, ExportingTheOwnPublicKey) {
  const QString target = h.Dir() + "me.PublicKey";
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    w.BitBtnExportPublicKey->click();  // no keys yet
  });
  EXPECT_EQ(h.prompt.Messages(), QStringList({"Generate a pair of keys first"}));
  EXPECT_TRUE(h.prompt.fileDialogTitles.empty());

  h.prompt.Clear();
  h.prompt.saveFiles = {QString(), target};
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    w.EditUsernameNickname->setText("Zoë");
    w.BitBtnGenerate->click();
    w.BitBtnExportPublicKey->click();  // cancelled
    EXPECT_FALSE(QFile::exists(target));
    w.BitBtnExportPublicKey->click();
  });
  EXPECT_EQ(h.prompt.Messages(),
            QStringList({"Keys generated", "Public key exported : \r\n" + target}));
  const auto row = store::ImportPublicKey(target.toStdString());
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(*row, (store::FriendRow{"Zoë", "1024", State().MyPublicKey, State().MyModulus}));
}

TEST_F(WindowsKeys, NewKeysReachTheStoreOnlyBySave) {
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    w.EditUsernameNickname->setText("carol");
    w.BitBtnGenerate->click();
    w.BitBtnCancel->click();
  });
  EXPECT_FALSE(State().MyModulus.empty());
  EXPECT_TRUE(store::LoadKeyStore(Dir(), "mango").myModulus.empty());

  h.prompt.confirms.push_back(true);  // keys exist now: replacing them is confirmed
  Show([&](TFormReceiverSettings& w) {
    Unlock(w, "mango");
    // Unlocking reloads the stored (old) image; generate again and save this time.
    EXPECT_TRUE(State().MyModulus.empty());
    w.EditUsernameNickname->setText("carol");
    w.BitBtnGenerate->click();
    w.BitBtnSave->click();
    EXPECT_FALSE(w.isVisible());
  });
  ASSERT_FALSE(State().MyModulus.empty());
  const store::KeyStoreImage image = store::LoadKeyStore(Dir(), "mango");
  EXPECT_EQ(image.username, "carol");
  EXPECT_EQ(image.keySize, 1024);
  EXPECT_EQ(image.myModulus, State().MyModulus);
  EXPECT_EQ(image.myPrivateKey, State().MyPrivateKey);
  EXPECT_EQ(h.Main().windowTitle(), "Lockleaf v1.2 - carol");
  EXPECT_TRUE(h.prompt.unexpected.empty());
}

}  // namespace
}  // namespace lockleaf::ui
