// No secret outlives its use in the process's writable memory: a password typed into a
// secret field and taken, a message password typed into the set-password window and
// handed to its caller, the hex text of a generated private key. Each is looked for in
// UTF-8 and UTF-16 after it was wiped. The passwords live in read-only data and are
// typed key by key, so the test itself leaves no copy in writable memory.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "crypto/SecureString.h"
#include "pubkey/BigNat.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"
#include "support/MemoryScan.h"
#include "ui/model/KeySession.h"
#include "UiTestSupport.h"
#include "ui/security/AutoLock.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/Prompt.h"
#include "ui/security/ClipboardGuard.h"
#include "ui/security/FormSetMessagePassword.h"
#include "ui/security/SecretField.h"

namespace lockleaf::ui {
namespace {

using testsupport::ScanOwnMemory;

void TypeKeys(QWidget& w, const char* text) {
  for (const char* c = text; *c != '\0'; ++c) QTest::keyClick(&w, *c);
}

std::string Where(const testsupport::MemoryScanResult& r) {
  std::string out;
  for (const auto& hit : r.hits) out += (hit.utf16 ? " UTF-16 in " : " UTF-8 in ") + hit.mapping;
  return out;
}

// The scanner finds what is there: a text assembled at run time in an ordinary heap
// buffer, in both encodings, until the buffer is wiped.
TEST(MemoryScan, FindsATextInTheHeapInBothEncodingsUntilItIsWiped) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  static const char kNeedle[] = "Qx7-scan-target-Lw3";
  const std::size_t n = std::strlen(kNeedle);
  std::string narrow(64, '.');
  std::u16string wide(64, u'.');
  for (std::size_t i = 0; i < n; ++i) {
    narrow[8 + i] = kNeedle[i];
    wide[8 + i] = static_cast<char16_t>(kNeedle[i]);
  }
  const testsupport::MemoryScanResult before = ScanOwnMemory(kNeedle);
  EXPECT_GT(before.bytesRead, 0u);
  bool sawNarrow = false;
  bool sawWide = false;
  for (const auto& hit : before.hits) {
    sawNarrow = sawNarrow || hit.address == reinterpret_cast<std::uintptr_t>(narrow.data() + 8);
    sawWide = sawWide || hit.address == reinterpret_cast<std::uintptr_t>(wide.data() + 8);
  }
  EXPECT_TRUE(sawNarrow);
  EXPECT_TRUE(sawWide);
  std::fill(narrow.begin(), narrow.end(), '\0');
  std::fill(wide.begin(), wide.end(), u'\0');
  EXPECT_TRUE(ScanOwnMemory(kNeedle).hits.empty()) << Where(ScanOwnMemory(kNeedle));
}

TEST(MemoryScan, APasswordTypedIntoASecretFieldAndTakenLeavesNothing) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  static const char kPassword[] = "Vq9#fieldPass-Zt4";
  {
    SecretField field;
    field.show();
    TypeKeys(field, kPassword);
    crypto::SecureString taken = field.Take();
    ASSERT_EQ(taken.View(), kPassword);
    taken.clear();
  }
  QCoreApplication::processEvents();
  const auto r = ScanOwnMemory(kPassword);
  EXPECT_TRUE(r.hits.empty()) << Where(r);
}

TEST(MemoryScan, AMessagePasswordTypedIntoTheSetWindowLeavesNothingOnceTheCallerWipesIt) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  static const char kPassword[] = "Hk2$messagePass-Rw8";
  {
    ScriptedPrompt prompt;
    LockEpoch epoch;
    pubkey::SeededRandom random(3);
    ClipboardGuard clipboard(prompt, SteadyClock());
    TFormSetMessagePassword window(prompt, epoch, random, clipboard);
    prompt.windows.push_back([](QDialog& w) {
      TypeKeys(*w.findChild<SecretField*>(QStringLiteral("EditMessagePassword")), kPassword);
      TypeKeys(*w.findChild<SecretField*>(QStringLiteral("EditConfirmMessagePassword")), kPassword);
      w.findChild<QAbstractButton*>(QStringLiteral("BitBtnSet"))->click();
    });
    MessagePasswordChoice choice = window.Run();
    ASSERT_EQ(choice.mode, MessagePasswordChoice::Mode::Password);
    ASSERT_EQ(choice.password.View(), kPassword);
    choice.password.clear();
  }
  QCoreApplication::processEvents();
  const auto r = ScanOwnMemory(kPassword);
  EXPECT_TRUE(r.hits.empty()) << Where(r);
}

TEST(MemoryScan, AGeneratedPrivateKeyTextLeavesNothingOnceWiped) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  pubkey::SeededRandom random(11);
  pubkey::RsaPrivateKey privateKey;
  pubkey::RsaPublicKey publicKey;
  pubkey::RsaPrivateKeyInit(privateKey);
  pubkey::RsaPublicKeyInit(publicKey);
  pubkey::RsaGenerateKeyPair(random, publicKey, privateKey, 512);
  crypto::SecureString text = pubkey::BigNatToHex(privateKey.PrivateExponent);
  ASSERT_GE(text.size(), 64u);
  // A slice from the middle, held in secure memory (the scanner skips the needle itself).
  crypto::SecureString slice(text.View().substr(24, 16));
  text.clear();
  pubkey::RsaPrivateKeyFinalise(privateKey);
  pubkey::RsaPublicKeyFinalise(publicKey);
  const auto r = ScanOwnMemory(slice.View());
  EXPECT_GT(r.bytesRead, 0u);
  EXPECT_TRUE(r.hits.empty()) << Where(r);
  slice.clear();
}

// A message sent to the user, opened with the program password typed into its window:
// once the program locks, neither the password nor the own private key's text that the
// key store gave is left.
TEST(MemoryScan, TheProgramPasswordAndTheOwnKeyLeaveNothingAfterALock) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  static const char kProgramPassword[] = "Juniper*Falls*31";  // the test store's
  test::EditorHarness h(QStringLiteral("store_alice"));
  h.prompt.windows.push_back([](QDialog& w) {
    TypeKeys(*w.findChild<SecretField*>(QStringLiteral("EditProgramPassword")), kProgramPassword);
    w.findChild<QAbstractButton*>(QStringLiteral("BitBtnGO"))->click();
  });
  h.prompt.openFiles = {test::TestData(QStringLiteral("msg_type0_to_alice.xml"))};
  h.Trigger("MenuItemOpen");
  ASSERT_FALSE(h.Main().DocumentText().empty());
  ASSERT_GT(h.program->Keys().Image().myPrivateKey.size(), 64u);
  crypto::SecureString slice(h.program->Keys().Image().myPrivateKey.View().substr(24, 16));
  h.program->Lock().LockNow();
  ASSERT_FALSE(h.program->Keys().IsUnlocked());
  ASSERT_TRUE(h.program->Keys().Image().myPrivateKey.empty());
  QCoreApplication::processEvents();
  const auto password = ScanOwnMemory(kProgramPassword);
  EXPECT_TRUE(password.hits.empty()) << "program password:" << Where(password);
  const auto key = ScanOwnMemory(slice.View());
  EXPECT_TRUE(key.hits.empty()) << "private key text:" << Where(key);
  slice.clear();
}

// A generated password put on the desktop's clipboard: once the guard takes it off again
// (its time, a lock, the exit) no copy of it is left in the program.
TEST(MemoryScan, AGeneratedPasswordLeavesNothingOnceTheClipboardForgetsIt) {
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer";
  static const char kGenerated[] = "Wm4uGenerated7Kp2Zr";
  QtPrompt prompt;
  {
    ClipboardGuard guard(prompt, SteadyClock());
    QString text;
    for (const char* c = kGenerated; *c != '\0'; ++c) text.append(QLatin1Char(*c));
    guard.Place(text);
    text.fill(QChar(u'\0'));  // detaches: the clipboard keeps its own copy
    ASSERT_EQ(QApplication::clipboard()->text(), QLatin1String(kGenerated));
    guard.Forget();
    ASSERT_TRUE(QApplication::clipboard()->text().isEmpty());
  }
  QCoreApplication::processEvents();
  const auto r = ScanOwnMemory(kGenerated);
  EXPECT_TRUE(r.hits.empty()) << Where(r);
}

}  // namespace
}  // namespace lockleaf::ui
