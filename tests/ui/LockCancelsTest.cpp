// A lock while a save, an opening or the closing is asking something cancels it: every
// question, file dialog and window between the command and the write gets a lock while
// it is open, and afterwards nothing was written (the old file is byte-identical),
// nothing was loaded, and the user was told once.
#include <QDialog>
#include <QFile>

#include <filesystem>
#include <string>
#include <string_view>

#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "support/MemoryScan.h"
#include "ui/model/LockEpoch.h"
#include "ui/security/SecretField.h"
#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;



ScriptedPrompt::WindowScript SetPassword(const QString& password) {
  return [=](QDialog& w) {
    SetField(&w, "EditMessagePassword", password);
    SetField(&w, "EditConfirmMessagePassword", password);
    Click(&w, "BitBtnSet");
  };
}

ScriptedPrompt::WindowScript Give(const char* field, const QString& password) {
  return [=](QDialog& w) {
    SetField(&w, field, password);
    Click(&w, "BitBtnGO");
  };
}

// Locks the program when the named question, file dialog or window is open, and checks
// that the lock closed every window of ours that was open then.
void LockAt(EditorHarness& h, Kind kind, const QString& request) {
  h.prompt.whileOpen = [&h, kind, request](Kind k, const QString& what) {
    if (k != kind || what != request) return;
    h.program->Epoch().Lock();
    for (QDialog* dialog : h.Main().findChildren<QDialog*>()) {
      EXPECT_FALSE(dialog->isVisible()) << dialog->objectName().toStdString() << " stayed open after the lock";
    }
  };
}

struct SaveCase {
  const char* name;
  Kind kind;
  const char* request;
  const char* password;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveLock : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveLock, WritesNothingAndSaysSoOnce) {
  const SaveCase& c = GetParam();
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("old.xml");
  WriteFile(path, "the old file");
  h.Main().SetDocumentText("new text");
  h.prompt.saveFiles = {path};
  h.prompt.confirms = {true, true};  // Replace: Yes; a weak password: Yes
  h.prompt.windows.push_back(SetPassword(QString::fromLatin1(c.password)));
  LockAt(h, c.kind, QString::fromLatin1(c.request));
  h.Trigger("MenuItemSave");
  EXPECT_EQ(ReadFile(path), QByteArray("the old file"));
  EXPECT_EQ(h.prompt.Messages(), QStringList{QString::fromLatin1(kCancelledByLock)});
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  EXPECT_EQ(h.program->Epoch().Count(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Questions, SaveLock,
    ::testing::Values(SaveCase{"FileDialog", Kind::Window, "Save", "Ink-Harbor-42-Lantern"},
                      SaveCase{"ReplaceQuestion", Kind::Question, "old.xml already exists. Replace?",
                               "Ink-Harbor-42-Lantern"},
                      SaveCase{"PasswordWindow", Kind::Window, "FormSetMessagePassword", "Ink-Harbor-42-Lantern"},
                      SaveCase{"WeakPasswordQuestion", Kind::Question, "This password is weak. Use it anyway?",
                               "abc"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same save without a lock goes through, so the cases above fail for the lock alone.
TEST(SaveLock, WithoutALockTheSameSaveReplacesTheFile) {
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("old.xml");
  WriteFile(path, "the old file");
  h.Main().SetDocumentText("new text");
  h.prompt.saveFiles = {path};
  h.prompt.confirms = {true, true};
  h.prompt.windows.push_back(SetPassword(QStringLiteral("abc")));
  h.Trigger("MenuItemSave");
  EXPECT_EQ(store::ReadMessageType(path.toStdString()), store::kTypePassword);
  EXPECT_TRUE(h.Main().CurrentFileSaved());
}

#define SKIP_WHERE_MEMORY_CANNOT_BE_SCANNED() \
  if (testsupport::kMemoryScanSkipped) GTEST_SKIP() << "memory scans run in the build without AddressSanitizer"

// A type 1 message whose text is not UTF-8 (Latin-1, as an older program wrote it): under
// its right password it opens only after the question about the encoding.
QString Latin1Message(const QString& folder, const char* password) {
  const QString path = folder + QStringLiteral("latin1.xml");
  pubkey::OsRandom random;
  store::SaveMessageFile(std::filesystem::path(path.toStdString()), store::kTypePassword, "caf\xE9\r\n", nullptr,
                         store::MessageSecrets{password, nullptr}, random);
  return path;
}

const char* const kEncodingQuestion =
    "Wrong password, or a text in another encoding (the text is not UTF-8). Show the text read as Windows-1252?";

// The password taken at Set for a save that a lock cancelled is gone from writable memory
// afterwards, in UTF-8 and UTF-16. It is typed key by key from read-only data, so the test
// itself holds no copy.
TEST(SaveLock, PasswordOfACancelledSaveLeavesNoCopy) {
  SKIP_WHERE_MEMORY_CANNOT_BE_SCANNED();
  static const char kWeak[] = "kqkqkqkqkq";
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("never.xml");
  h.Main().SetDocumentText("new text");
  h.prompt.saveFiles = {path};
  h.prompt.confirms = {true};
  h.prompt.windows.push_back([](QDialog& w) {
    for (const char* field : {"EditMessagePassword", "EditConfirmMessagePassword"}) {
      auto* secret = Child<SecretField>(&w, field);
      ASSERT_NE(secret, nullptr);
      for (const char* c = kWeak; *c != '\0'; ++c) QTest::keyClick(secret, *c);
    }
    Click(&w, "BitBtnSet");
  });
  LockAt(h, Kind::Question, QStringLiteral("This password is weak. Use it anyway?"));
  h.Trigger("MenuItemSave");
  ASSERT_EQ(h.prompt.Messages(), QStringList{QString::fromLatin1(kCancelledByLock)});
  EXPECT_FALSE(QFile::exists(path));
  const testsupport::MemoryScanResult scan = testsupport::ScanOwnMemory(kWeak);
  EXPECT_GT(scan.bytesRead, 0u);
  EXPECT_TRUE(scan.hits.empty()) << scan.hits.size() << " copies left";
}

struct OpenCase {
  const char* name;
  Kind kind;
  const char* request;
  const char* file;
  const char* keyStore;
  const char* passwordField;
  const char* password;
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class OpenLock : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenLock, LoadsNothingAndSaysSoOnce) {
  const OpenCase& c = GetParam();
  EditorHarness h(QString::fromLatin1(c.keyStore));
  h.Main().SetDocumentText("current work");
  h.prompt.confirms = {true, true};  // lose the current work: Yes; show undecoded text: Yes
  h.prompt.openFiles = {std::string_view(c.file) == "latin1"
                            ? Latin1Message(h.Dir(), c.password)
                            : TestData(QString::fromLatin1(c.file))};
  if (c.passwordField != nullptr) {
    h.prompt.windows.push_back(Give(c.passwordField, QString::fromUtf8(c.password)));
  }
  LockAt(h, c.kind, QString::fromLatin1(c.request));
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(h.Main().DocumentText(), "current work");
  EXPECT_TRUE(h.Main().Attachments().isEmpty());
  EXPECT_EQ(h.prompt.Messages(), QStringList{QString::fromLatin1(kOpenCancelledByLock)});
}

INSTANTIATE_TEST_SUITE_P(
    Questions, OpenLock,
    ::testing::Values(
        OpenCase{"UnsavedWorkQuestion", Kind::Question, "Do you want to proceed losing the current work?",
                 "msg_type2_plain.xml", "store_initial", nullptr, nullptr},
        OpenCase{"FileDialog", Kind::Window, "Open", "msg_type2_plain.xml", "store_initial", nullptr, nullptr},
        OpenCase{"MessagePasswordWindow", Kind::Window, "FormGiveMessagePassword", "msg_type1_attachments.xml",
                 "store_initial", "EditMessagePassword", "Tulip&Anchor 7"},
        OpenCase{"UndecodedTextQuestion", Kind::Question, kEncodingQuestion, "latin1", "store_initial",
                 "EditMessagePassword", "Ink-Harbor-42"},
        OpenCase{"ProgramPasswordWindow", Kind::Window, "FormGiveProgramPassword", "msg_type0_to_alice.xml",
                 "store_alice", "EditProgramPassword", "Juniper*Falls*31"}),
    [](const auto& info) { return std::string(info.param.name); });

// The message password an opening held while a lock came during its question is gone from
// writable memory afterwards, in UTF-8 and UTF-16.
TEST(OpenLock, PasswordOfACancelledOpeningLeavesNoCopy) {
  SKIP_WHERE_MEMORY_CANNOT_BE_SCANNED();
  static const char kTyped[] = "Vw9-typed-for-this-test-Rt4";
  EditorHarness h;
  h.prompt.confirms = {true};
  h.prompt.openFiles = {Latin1Message(h.Dir(), kTyped)};
  h.prompt.windows.push_back([](QDialog& w) {
    auto* secret = Child<SecretField>(&w, "EditMessagePassword");
    ASSERT_NE(secret, nullptr);
    for (const char* c = kTyped; *c != '\0'; ++c) QTest::keyClick(secret, *c);
    Click(&w, "BitBtnGO");
  });
  LockAt(h, Kind::Question, QString::fromLatin1(kEncodingQuestion));
  h.Trigger("MenuItemOpen");
  ASSERT_EQ(h.prompt.Messages(), QStringList{QString::fromLatin1(kOpenCancelledByLock)});
  const testsupport::MemoryScanResult scan = testsupport::ScanOwnMemory(kTyped);
  EXPECT_GT(scan.bytesRead, 0u);
  EXPECT_TRUE(scan.hits.empty()) << scan.hits.size() << " copies left";
}

TEST(NewLock, KeepsTheWorkAndSaysSoOnce) {
  EditorHarness h;
  h.Main().SetDocumentText("unsaved work");
  h.prompt.confirms = {true};
  LockAt(h, Kind::Question, QStringLiteral("Do you want to proceed losing the current work?"));
  h.Trigger("MenuItemNew");
  EXPECT_EQ(h.Main().DocumentText(), "unsaved work");
  EXPECT_EQ(h.prompt.Messages(), QStringList{QString::fromLatin1(kNewCancelledByLock)});
}

TEST(CloseLock, KeepsTheProgramRunningAndSaysSoOnce) {
  EditorHarness h;
  h.Main().SetDocumentText("unsaved work");
  h.prompt.confirms = {true};
  LockAt(h, Kind::Question, QStringLiteral("Do you want to close losing your current work? "));
  EXPECT_FALSE(h.Close());
  EXPECT_EQ(h.prompt.Messages(), QStringList{QString::fromLatin1(kCloseCancelledByLock)});
  EXPECT_EQ(h.Main().DocumentText(), "unsaved work");
  h.prompt.Clear();
  h.prompt.whileOpen = nullptr;
  h.prompt.confirms = {true};
  EXPECT_TRUE(h.Close());
}

}  // namespace
}  // namespace lockleaf::ui::test
