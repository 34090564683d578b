// A lock while any question, file dialog or wait of a key window's operation is
// open cancels that operation: nothing is written, the user is told once, and the
// window drops what it showed. Each window runs on its own over a key session.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "LockleafConfig.h"
#include "pubkey/Random.h"
#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "store/PublicKeyFile.h"
#include "ui/keys/FormReceiverSettings.h"
#include "ui/keys/FormSend.h"
#include "ui/keys/PasswordGate.h"
#include "ui/model/KeySession.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/Prompt.h"
#include "ui/security/SecretField.h"
#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "MemoryScan.h"

namespace lockleaf::ui {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompt::Kind;

const char* const kAlicePassword = "Juniper*Falls*31";

fs::path Data(const std::string& relative) { return fs::path(config::TestDataDir) / relative; }

// Every file of a folder with its bytes: "nothing was written" compares two of these.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(e.path(), folder).string()] = bytes.str();
  }
  return files;
}

// alice's store in a fresh folder, a session over it, and the scripted prompt.
struct Bench {
  Bench() {
    fs::copy_file(Data("store_alice/settingsrsa.bin"), Dir() / "settingsrsa.bin");
  }
  fs::path Dir() const { return fs::path(folder.path().toStdString()); }
  // Arms the lock for the request whose text or title is `what`.
  void LockAt(const QString& what) {
    prompt.whileOpen = [this, what](Kind, const QString& request) {
      if (request == what) epoch.Lock();
    };
  }
  int Told(const char* text) const { return static_cast<int>(prompt.Messages().count(QString::fromLatin1(text))); }

  QTemporaryDir folder;
  LockEpoch epoch;
  pubkey::SeededRandom random{3};
  KeySession session{Dir(), epoch, random};
  ScriptedPrompt prompt;
};

struct Case {
  const char* name;
  QString lockAt;                                             // the question or dialog open at the lock
  std::function<void(Bench&, TFormReceiverSettings&)> act;  // answers, fields, the click
  const char* notice;
};

TEST(KeyWindowsLock, ReceiverSettingsOperationsInterruptedByALockWriteNothing) {
  const Case cases[] = {
      {"weak new password question", "This password is weak. Use it anyway?",
       [](Bench& s, TFormReceiverSettings& w) {
         s.prompt.confirms = {true};
         test::SetSecretText(*w.EditCurrentPassword, kAlicePassword);
         test::SetSecretText(*w.EditNewPassword, "abc");
         test::SetSecretText(*w.EditConfirmNewPassword, "abc");
         w.BitBtnChangePassword->click();
       },
       kPasswordChangeCancelledByLock},
      {"replace the key pair question", "By changing your keys you have to \r\ngive your new public key\r\ninto all "
       "of your friends in order to contact you.\r\nTHE OLD PAIR OF KEYS WILL BE LOST FOREVER.\r\nDo you want to proceed?",
       [](Bench& s, TFormReceiverSettings& w) {
         s.prompt.confirms = {true};
         w.BitBtnGenerate->click();
       },
       kKeyGenerationCancelledByLock},
      {"export file dialog", "Export my public key",
       [](Bench& s, TFormReceiverSettings& w) {
         s.prompt.saveFiles = {s.folder.filePath("me.PublicKey")};
         w.BitBtnExportPublicKey->click();
       },
       kKeyExportCancelledByLock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bench s;
    TFormReceiverSettings w(s.session, s.prompt, 5);
    test::SetSecretText(*w.PanelGate->EditPassword, kAlicePassword);
    w.BitBtnActivateClick();
    ASSERT_FALSE(w.GateShown());
    const auto before = Files(s.Dir());
    s.LockAt(c.lockAt);
    c.act(s, w);
    EXPECT_EQ(s.Told(c.notice), 1) << s.prompt.Messages().join('|').toStdString();
    EXPECT_TRUE(Files(s.Dir()) == before) << "written after the lock";
    EXPECT_TRUE(store::CheckProgramPassword(s.Dir(), kAlicePassword));
    EXPECT_FALSE(s.session.IsUnlocked());
    EXPECT_TRUE(w.GateShown());
    EXPECT_TRUE(w.EditUsernameNickname->text().isEmpty());
    EXPECT_TRUE(test::SecretFieldText(*w.EditNewPassword).isEmpty() && test::SecretFieldText(*w.EditCurrentPassword).isEmpty());
    EXPECT_TRUE(s.prompt.unexpected.isEmpty()) << s.prompt.unexpected.join('|').toStdString();
  }
}

// The key pair being made when the lock comes is dropped, never stored.
TEST(KeyWindowsLock, APairGeneratedAcrossALockIsNeverStored) {
  Bench s;
  TFormReceiverSettings w(s.session, s.prompt, 5);
  w.keyGenerator = [](int bits) {
    pubkey::SeededRandom random(5);
    return MakeKeyPair(bits, random);
  };
  w.onGenerationRunning = [&] { s.epoch.Lock(); };
  test::SetSecretText(*w.PanelGate->EditPassword, kAlicePassword);
  w.BitBtnActivateClick();
  s.prompt.confirms = {true};  // replace alice's pair
  const auto before = Files(s.Dir());
  w.BitBtnGenerate->click();
  EXPECT_EQ(s.Told(kKeyGenerationCancelledByLock), 1);
  EXPECT_TRUE(Files(s.Dir()) == before);
  EXPECT_FALSE(s.prompt.Messages().contains("Keys generated"));
  EXPECT_EQ(w.BitBtnGenerate->text(), "&Generate");
}

TEST(KeyWindowsLock, SendOperationsInterruptedByALockWriteNothing) {
  // bob's nickname with another key: the import asks before replacing.
  QTemporaryDir keys;
  const fs::path otherBob = fs::path(keys.filePath("bob2.PublicKey").toStdString());
  const store::PublicKeyFileContent alice = store::ReadPublicKeyFile(Data("alice.PublicKey"));
  store::ExportPublicKey(otherBob, "bob", alice.row.publicKey, alice.row.keyLength, alice.row.modulus);
  const QString otherBobPath = QString::fromStdString(otherBob.string());
  const QString unsavedQuestion = "The document is not saved. Send it anyway?";

  struct SendCase {
    const char* name;
    QString lockAt;
    std::function<void(Bench&, TFormSend&)> act;
    const char* notice;
  };
  const SendCase cases[] = {
      {"replace a friend's key question (dropped file)", "A friend's key changed.\r\nbob already has the key ",
       [&](Bench& s, TFormSend& w) {
         s.prompt.confirms = {true};
         w.FormDropFiles(w.ListViewFriends->viewport(), {otherBobPath});
       },
       kImportCancelledByLock},
      {"add file dialog", "Open",
       [&](Bench& s, TFormSend& w) {
         s.prompt.openFiles = {QString::fromStdString(Data("alice.PublicKey").string())};
         w.BitBtnAddFriend->click();
       },
       kImportCancelledByLock},
      {"the shell's question about the document", unsavedQuestion,
       [&](Bench& s, TFormSend& w) {
         s.prompt.confirms = {true};
         w.BitBtnCheckAll->click();
         w.BitBtnEncryptMessage->click();
       },
       kSendCancelledByLock},
  };
  for (const SendCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bench s;
    // The shell's source asks about an unsaved document, as the main window does.
    TFormSend w(s.session, s.prompt, [&s, &unsavedQuestion]() -> std::optional<SendDocument> {
      if (!s.prompt.Ask("Current file is NOT saved", unsavedQuestion)) return std::nullopt;
      return SendDocument{"secret text\r\n", {}, s.folder.filePath("letter.xml")};
    });
    test::SetSecretText(*w.PanelGate->EditPassword, kAlicePassword);
    w.BitBtnActivateClick();
    ASSERT_EQ(w.Friends().size(), 2u);
    const auto before = Files(s.Dir());
    // The replace question's text goes on with fingerprints: the lock matches its start.
    s.prompt.whileOpen = [&s, lockAt = c.lockAt](Kind, const QString& request) {
      if (request.startsWith(lockAt)) s.epoch.Lock();
    };
    c.act(s, w);
    EXPECT_EQ(s.Told(c.notice), 1) << s.prompt.Messages().join('|').toStdString();
    EXPECT_TRUE(Files(s.Dir()) == before) << "written after the lock";
    EXPECT_FALSE(s.session.IsUnlocked());
    EXPECT_TRUE(w.GateShown());
    EXPECT_TRUE(w.Friends().empty()) << "the friends shown go with the lock";
    EXPECT_TRUE(s.prompt.unexpected.isEmpty()) << s.prompt.unexpected.join('|').toStdString();
  }
}

// Types the xor-ed text into a field key by key, as the keyboard would: the whole
// text never exists in the test's own memory.
void TypeXored(QWidget& field, const std::vector<unsigned char>& xored) {
  for (const unsigned char c : xored) {
    const QString key(QChar(static_cast<char16_t>(c ^ 0x5A)));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
    QApplication::sendEvent(&field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key);
    QApplication::sendEvent(&field, &release);
  }
}

// The program passwords typed into the window in this run, the one that opened the
// store and the new one it was changed to, leave no plain copy behind a lock.
TEST(KeyWindowsLock, NoTypedProgramPasswordOutlivesALock) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  // Both are literals only in the program's read-only data, which the search skips.
  const std::vector<unsigned char> first = Xored("Tulip-Ferry#48-Quartz");
  const std::vector<unsigned char> second = Xored("Sable-Orchid$93-Meadow");
  Bench s;
  {
    crypto::SecureString opening;
    for (const unsigned char c : first) opening.push_back(static_cast<char>(c ^ 0x5A));
    store::ChangeProgramPassword(s.Dir(), kAlicePassword, opening);
  }
  TFormReceiverSettings w(s.session, s.prompt, 5);
  TypeXored(*w.PanelGate->EditPassword, first);
  w.PanelGate->BitBtnActivate->click();
  ASSERT_TRUE(s.session.IsUnlocked());
  TypeXored(*w.EditCurrentPassword, first);
  TypeXored(*w.EditNewPassword, second);
  TypeXored(*w.EditConfirmNewPassword, second);
  w.BitBtnChangePassword->click();
  ASSERT_EQ(s.prompt.Messages(), QStringList({"New password is set"}));
  ASSERT_TRUE(InWritableMemory(second)) << "the search must see the session's password while unlocked";

  s.epoch.Lock();
  EXPECT_FALSE(InWritableMemory(first)) << "a plain copy of the password typed at the panel outlived the lock";
  EXPECT_FALSE(InWritableMemory(second)) << "a plain copy of the new password outlived the lock";
}

}  // namespace
}  // namespace lockleaf::ui
