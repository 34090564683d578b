// The document model on its own, without widgets: the saved flag follows the text and the
// rows, and saving refuses what must never be written.
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"
#include "support/MemoryScan.h"
#include "ui/model/Document.h"

namespace lockleaf::ui {
namespace {

std::filesystem::path ToPath(const QString& s) { return std::filesystem::path(s.toStdString()); }

TEST(DocumentModel, SavedFlagFollowsTheTextAndRowsBackToTheSavedState) {
  Document doc;
  doc.Start(QStringLiteral("diary.xml"), Document::Kind::kMessage, store::kTypePassword,
            QStringLiteral("first\nsecond"), {}, {QStringLiteral("a.bin")}, true);
  EXPECT_TRUE(doc.IsSaved());
  // The editor keeps paragraph separators: the same text in its form is no change.
  doc.SetEditorText(QStringLiteral("first") + QChar::ParagraphSeparator + QStringLiteral("second"));
  EXPECT_TRUE(doc.IsSaved());
  doc.SetEditorText(QStringLiteral("first\nsecond!"));
  EXPECT_FALSE(doc.IsSaved());
  doc.SetEditorText(QStringLiteral("first\nsecond"));  // as an undo would
  EXPECT_TRUE(doc.IsSaved());
  doc.SetAttachments({});
  EXPECT_FALSE(doc.IsSaved());
  doc.SetAttachments({QStringLiteral("a.bin")});
  EXPECT_TRUE(doc.IsSaved());
  EXPECT_EQ(doc.Text(), "first\r\nsecond");
}

// Nothing that was never saved counts as saved: a new document, and a load whose text
// did not decode, even while the text stays as it came.
TEST(DocumentModel, NewAndUndecodedDocumentsAreNeverSaved) {
  Document doc;
  doc.New();
  EXPECT_FALSE(doc.IsSaved());
  doc.Start(QStringLiteral("x.xml"), Document::Kind::kMessage, store::kTypePassword, QStringLiteral("\xFF?"), {}, {},
            false);
  EXPECT_FALSE(doc.IsSaved());
  doc.MarkSaved();
  EXPECT_TRUE(doc.IsSaved());
}

// A change costs no copy of the text: the editor's text is read once, when asked for.
TEST(DocumentModel, EditorTextIsReadOnlyWhenAskedFor) {
  Document doc;
  doc.Start({}, Document::Kind::kText, -1, QStringLiteral("abc"), {}, {}, true);
  QString shown = QStringLiteral("abc");
  int reads = 0;
  doc.SetTextSource([&] {
    ++reads;
    return shown;
  });
  for (const char* text : {"abcd", "abcde", "abc"}) {
    shown = QString::fromLatin1(text);
    doc.TextChanged();
  }
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(doc.IsSaved());  // back at the saved text
  shown = QStringLiteral("x");
  doc.TextChanged();
  EXPECT_FALSE(doc.IsSaved());
  EXPECT_EQ(doc.Text(), "x");
  EXPECT_EQ(reads, 2);
}

// With a length at hand, a key press that leaves the text of another length than the
// saved one (or than empty) settles both questions without reading the text.
TEST(DocumentModel, ALengthThatDiffersSettlesSavedAndEmptyWithoutReadingTheText) {
  Document doc;
  doc.Start({}, Document::Kind::kText, -1, QStringLiteral("abc"), {}, {}, true);
  QString shown = QStringLiteral("abc");
  int reads = 0;
  doc.SetTextSource([&] {
    ++reads;
    return shown;
  });
  doc.SetTextLengthSource([&] { return shown.size(); });
  shown = QStringLiteral("abcd");
  doc.TextChanged();
  EXPECT_FALSE(doc.IsSaved());
  EXPECT_FALSE(doc.IsEmptyText());
  EXPECT_EQ(reads, 0);
  // The same length says nothing: the text decides.
  shown = QStringLiteral("abx");
  doc.TextChanged();
  EXPECT_FALSE(doc.IsSaved());
  EXPECT_EQ(reads, 1);
  shown = QStringLiteral("abc");
  doc.TextChanged();
  EXPECT_TRUE(doc.IsSaved());
  shown.clear();
  doc.TextChanged();
  EXPECT_TRUE(doc.IsEmptyText());
  EXPECT_EQ(reads, 2);
}

class DocumentSave : public ::testing::Test {
 protected:
  QString Path(const char* name) const { return dir.path() + QLatin1Char('/') + QString::fromLatin1(name); }
  QTemporaryDir dir;
  pubkey::SeededRandom random{7};
  Document doc;
};

TEST_F(DocumentSave, EmptyPasswordIsRefusedAndTheOldFileStays) {
  const QString path = Path("old.xml");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old bytes");
  }
  doc.SetEditorText(QStringLiteral("secret text"));
  SaveRequest request;
  request.path = path;
  request.format = SaveFormat::kEncrypted;
  EXPECT_THROW(doc.SaveAs(std::move(request), random), store::StoreError);
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("old bytes"));
  EXPECT_FALSE(doc.IsSaved());
  EXPECT_TRUE(doc.FileName().isEmpty());
}

TEST_F(DocumentSave, EncryptedSaveOpensWithItsPasswordAndNamesTheDocument) {
  doc.SetEditorText(QStringLiteral("Zo\u00EB\nline two"));
  SaveRequest request;
  request.path = Path("diary.xml");
  request.format = SaveFormat::kEncrypted;
  request.password = "Ink-Harbor-42";
  doc.SaveAs(std::move(request), random);
  EXPECT_TRUE(doc.IsSaved());
  EXPECT_EQ(doc.FileName(), Path("diary.xml"));
  EXPECT_EQ(doc.MessageType(), store::kTypePassword);

  QTemporaryDir out;
  store::LoadOptions options;
  options.messagePassword = "Ink-Harbor-42";
  const store::LoadedMessage back = store::LoadMessageFile(ToPath(Path("diary.xml")), ToPath(out.path()), options);
  EXPECT_EQ(back.type, store::kTypePassword);
  EXPECT_EQ(back.text, "Zo\xC3\xAB\r\nline two");
}

// After a save under a password the document keeps its keys, never the password: Save
// writes again under them, and no plain copy of the password is left in memory.
TEST_F(DocumentSave, SaveWritesAgainUnderTheKeysAndKeepsNoPassword) {
  static const char kPassword[] = "Kestrel-Lagoon-6123";  // no other test holds it
  doc.SetEditorText(QStringLiteral("first"));
  EXPECT_FALSE(doc.CanSaveInPlace());
  SaveRequest request;
  request.path = Path("diary.xml");
  request.format = SaveFormat::kEncrypted;
  for (const char* c = kPassword; *c != '\0'; ++c) request.password.push_back(*c);
  doc.SaveAs(std::move(request), random);
  ASSERT_TRUE(doc.CanSaveInPlace());
  if (!testsupport::kMemoryScanSkipped) {
    const testsupport::MemoryScanResult scan = testsupport::ScanOwnMemory(kPassword);
    EXPECT_GT(scan.bytesRead, 0u);
    EXPECT_TRUE(scan.hits.empty()) << scan.hits.size() << " copies of the password left";
  }
  doc.SetEditorText(QStringLiteral("second"));
  ASSERT_FALSE(doc.IsSaved());
  doc.Save(random);
  EXPECT_TRUE(doc.IsSaved());
  QTemporaryDir out;
  store::LoadOptions options;
  options.messagePassword = kPassword;
  EXPECT_EQ(store::LoadMessageFile(ToPath(Path("diary.xml")), ToPath(out.path()), options).text, "second");
  doc.New();
  EXPECT_FALSE(doc.CanSaveInPlace());
}

// The text written as ready-made XML is no message of this document: it stays unsaved and
// keeps its name.
TEST_F(DocumentSave, PreformattedXmlWritesTheTextButLeavesTheDocumentUnsaved) {
  doc.Start(Path("mine.xml"), Document::Kind::kMessage, store::kTypePassword, QStringLiteral("<Root/>"), {}, {},
            true);
  doc.SetEditorText(QStringLiteral("<Root>x</Root>"));
  SaveRequest request;
  request.path = Path("raw.xml");
  request.format = SaveFormat::kPreformattedXml;
  doc.SaveAs(std::move(request), random);
  QFile f(Path("raw.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("<Root>x</Root>"));
  EXPECT_FALSE(doc.IsSaved());
  EXPECT_EQ(doc.FileName(), Path("mine.xml"));
}

}  // namespace
}  // namespace lockleaf::ui
