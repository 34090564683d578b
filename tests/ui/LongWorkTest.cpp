// Long saves and openings run behind the prompt's progress window: the document's
// commands are off and the editor takes no edit meanwhile, Cancel leaves the old file
// byte-identical and the editor as it was, a lock lets a save finish and stops an
// opening, and a large text fills the editor in slices to the state one setPlainText
// leaves. The real prompt runs the work off the UI thread with the event loop alive.
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextDocument>
#include <QThread>
#include <QTimer>

#include <random>
#include <string>

#include "store/MessageFile.h"
#include "ui/document/AttachmentsPanel.h"
#include "ui/document/SlicedFill.h"
#include "ui/model/DocumentText.h"
#include "ui/model/LockEpoch.h"
#include "ui/seam/LongWork.h"
#include "UiTestSupport.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;



// Bytes that do not compress, so the archive is as large as the file.
QByteArray Noise(qsizetype size) {
  std::mt19937 gen(7);
  QByteArray bytes(size, Qt::Uninitialized);
  for (char& c : bytes) c = static_cast<char>(gen());
  return bytes;
}

QStringList Listing(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A type 2 message in the harness folder holding `text` and a file of `size` bytes.
QString MessageWithAttachment(EditorHarness& h, const std::string& text, qsizetype size) {
  const QString attachment = h.Dir() + QStringLiteral("big.bin");
  WriteFile(attachment, Noise(size));
  const QString path = h.Dir() + QStringLiteral("long.xml");
  const std::filesystem::path files[] = {attachment.toStdString()};
  const store::WorkFolder work;
  const auto archive = store::ZipAttachments(files, work);
  store::SaveMessageFile(path.toStdString(), store::kTypePlain, text, &*archive, {}, h.random);
  QFile::remove(attachment);
  return path;
}

// The document's commands are off and the editor refuses edits while the work runs.
void ExpectBusy(EditorHarness& h) {
  EXPECT_FALSE(h.Item("MenuItemSave")->isEnabled());
  EXPECT_FALSE(h.Item("MenuItemOpen")->isEnabled());
  EXPECT_FALSE(h.Item("MenuItemNew")->isEnabled());
  EXPECT_TRUE(h.Main().MemoMain()->isReadOnly());
  EXPECT_FALSE(h.Main().Panel()->isEnabled());
}

void ExpectIdle(EditorHarness& h) {
  EXPECT_TRUE(h.Item("MenuItemSave")->isEnabled());
  EXPECT_TRUE(h.Item("MenuItemOpen")->isEnabled());
  EXPECT_FALSE(h.Main().MemoMain()->isReadOnly());
  EXPECT_TRUE(h.Main().Panel()->isEnabled());
}

// An opened type 2 message with a large attachment added and the text changed: Save
// writes it back in place through the progress window.
struct SaveSetup {
  QString path;
  QByteArray before;
};
SaveSetup EditedMessage(EditorHarness& h) {
  SaveSetup s;
  s.path = h.Dir() + QStringLiteral("plain.xml");
  EXPECT_TRUE(QFile::copy(TestData(QStringLiteral("msg_type2_plain.xml")), s.path));
  QFile::setPermissions(s.path, QFile::ReadOwner | QFile::WriteOwner);
  s.before = ReadFile(s.path);
  h.prompt.openFiles = {s.path};
  h.Trigger("MenuItemOpen");
  const QString attachment = h.Dir() + QStringLiteral("big.bin");
  WriteFile(attachment, Noise(6 << 20));
  h.Main().AddAttachmentRows({attachment});
  h.Main().MemoMain()->appendPlainText(QStringLiteral("added"));
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  h.prompt.Clear();
  return s;
}

TEST(LongSave, RunsThroughTheProgressWindowWithTheCommandsOff) {
  EditorHarness h;
  const SaveSetup s = EditedMessage(h);
  int reports = 0;
  double last = -1;
  bool monotonic = true;
  h.prompt.whileOpen = [&](Kind kind, const QString&) {
    if (kind == Kind::Progress) ExpectBusy(h);
  };
  h.prompt.cancelWhen = [&](double fraction) {
    ++reports;
    monotonic = monotonic && fraction >= last;
    last = fraction;
    return false;
  };
  h.Trigger("MenuItemSave");
  EXPECT_EQ(h.prompt.progressTitles, QStringList{QStringLiteral("Saving plain.xml...")});
  EXPECT_GT(reports, 4);  // the packing and the writing each told how far they were
  EXPECT_TRUE(monotonic);
  EXPECT_GT(last, 0.99);  // the size of the file is foreseen, not known
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  ExpectIdle(h);
  QTemporaryDir out;
  const store::LoadedMessage back =
      store::LoadMessageFile(s.path.toStdString(), out.path().toStdString(), store::LoadOptions{});
  EXPECT_EQ(back.text, h.Main().DocumentText());
  ASSERT_EQ(back.attachments.size(), 1u);
  EXPECT_EQ(back.attachments[0].size, std::uint64_t(6) << 20);
}

// Cancel half way through the writing: the old file is byte-identical, no temporary
// file is left beside it, the document is still unsaved and the user was told nothing.
TEST(LongSave, CancelHalfWayLeavesTheOldFile) {
  EditorHarness h;
  const SaveSetup s = EditedMessage(h);
  const QStringList filesBefore = Listing(h.Dir());
  bool pressed = false;
  h.prompt.cancelWhen = [&](double fraction) { return pressed = fraction > 0.6; };
  h.Trigger("MenuItemSave");
  ASSERT_TRUE(pressed);
  EXPECT_EQ(ReadFile(s.path), s.before);
  EXPECT_EQ(Listing(h.Dir()), filesBefore);
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
  EXPECT_TRUE(h.Main().statusBar()->currentMessage().isEmpty());
  ExpectIdle(h);
}

// The save took its text and keys when the user confirmed: a lock while it writes lets
// it finish, and the file holds what the document held then.
TEST(LongSave, ALockWhileWritingLetsItFinish) {
  EditorHarness h;
  const SaveSetup s = EditedMessage(h);
  bool locked = false;
  h.prompt.cancelWhen = [&](double fraction) {
    if (fraction > 0.5 && !locked) {
      locked = true;
      h.program->Epoch().Lock();
    }
    return false;
  };
  h.Trigger("MenuItemSave");
  ASSERT_TRUE(locked);
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_NE(ReadFile(s.path), s.before);
  QTemporaryDir out;
  const store::LoadedMessage back =
      store::LoadMessageFile(s.path.toStdString(), out.path().toStdString(), store::LoadOptions{});
  EXPECT_EQ(back.text, h.Main().DocumentText());
  EXPECT_EQ(back.attachments.size(), 1u);
}

TEST(LongOpen, RunsThroughTheProgressWindowWithTheCommandsOff) {
  EditorHarness h;
  const QString path = MessageWithAttachment(h, "the long one\r\n", 4 << 20);
  h.prompt.openFiles = {path};
  bool seen = false;
  h.prompt.whileOpen = [&](Kind kind, const QString&) {
    if (kind != Kind::Progress) return;
    seen = true;
    ExpectBusy(h);
  };
  h.Trigger("MenuItemOpen");
  ASSERT_TRUE(seen);
  // The type is read first, the whole file, before anything is asked; then the load.
  EXPECT_EQ(h.prompt.progressTitles, QStringList(2, QStringLiteral("Opening long.xml...")));
  EXPECT_EQ(h.Main().DocumentText(), "the long one\r\n");
  ASSERT_EQ(h.Main().Attachments().size(), 1);
  EXPECT_EQ(QFileInfo(h.Main().Attachments()[0]).size(), 4 << 20);
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  ExpectIdle(h);
}

// What stops an opening half way (the user's Cancel, a lock) leaves the editor, the
// document and the attachment folder as they were; only the lock is told.
struct StopCase {
  const char* name;
  bool byLock;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
class OpenStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(OpenStopped, ChangesNothing) {
  EditorHarness h;
  const QString path = MessageWithAttachment(h, "never shown\r\n", 6 << 20);
  h.Main().SetDocumentText("current work");
  h.Main().MarkSaved();
  const QStringList tempBefore = Listing(h.Main().TempDir());
  bool stopped = false;
  h.prompt.cancelWhen = [&](double fraction) {
    if (fraction < 0.5 || stopped) return false;
    stopped = true;
    if (!GetParam().byLock) return true;
    h.program->Epoch().Lock();
    return false;
  };
  h.prompt.openFiles = {path};
  h.Trigger("MenuItemOpen");
  ASSERT_TRUE(stopped);
  EXPECT_EQ(h.Main().DocumentText(), "current work");
  EXPECT_TRUE(h.Main().Doc().FileName().isEmpty());
  EXPECT_TRUE(h.Main().Attachments().isEmpty());
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_EQ(Listing(h.Main().TempDir()), tempBefore);
  const QStringList told = GetParam().byLock ? QStringList{QString::fromLatin1(kOpenCancelledByLock)} : QStringList{};
  EXPECT_EQ(h.prompt.Messages(), told);
  ExpectIdle(h);
}

INSTANTIATE_TEST_SUITE_P(Stops, OpenStopped,
                         ::testing::Values(StopCase{"Cancel", false}, StopCase{"Lock", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sent message: the own key is taken when the key store opens for it; the lock that
// comes while the file is read stops the opening all the same.
TEST(LongOpen, ALockWhileReadingASentMessageStopsIt) {
  EditorHarness h(QStringLiteral("store_alice"));
  h.Main().SetDocumentText("current work");
  h.prompt.confirms = {true};
  h.prompt.openFiles = {TestData(QStringLiteral("msg_type0_to_alice.xml"))};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditProgramPassword", QStringLiteral("Juniper*Falls*31"));
    Click(&w, "BitBtnGO");
  });
  int progress = 0;
  h.prompt.whileOpen = [&](Kind kind, const QString&) {
    // The first is the reading of the type, before the key store opens.
    if (kind == Kind::Progress && ++progress == 2) h.program->Epoch().Lock();
  };
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(progress, 2);
  EXPECT_EQ(h.Main().DocumentText(), "current work");
  EXPECT_EQ(h.prompt.Messages(), QStringList{QString::fromLatin1(kOpenCancelledByLock)});
}

// A text of several slices, with line breaks of every kind, characters beyond the BMP
// and a CR LF all across the places where slices may end.
QByteArray LargeText() {
  QByteArray bytes;
  const QByteArray lines[] = {"plain line of text\r\n", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 smile\n", "lone cr\r",
                              "tab\there\r\n", ""};
  for (int i = 0; bytes.size() < (3 << 20); ++i) bytes += lines[i % 5];
  bytes += QByteArray(300000, 'x');  // a line longer than a slice
  bytes += "\r\nend";
  return bytes;
}

// The sliced load leaves the editor, the document, the undo history and the saved flag
// exactly as one setPlainText of the whole text did: the loaded text is saved and is the
// bottom of undo.
TEST(LargeTextOpen, LeavesWhatTheWholeLoadLeft) {
  EditorHarness h;
  h.EachCharUndo();
  const QByteArray bytes = LargeText();
  const QString path = h.Dir() + QStringLiteral("large.txt");
  WriteFile(path, bytes);
  const QString expected = PlainTextFileToWidget(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  QTextDocument reference;
  reference.setDocumentLayout(new QPlainTextDocumentLayout(&reference));
  reference.setPlainText(expected);

  h.Type(QStringLiteral("before"));
  h.prompt.confirms = {true};
  h.prompt.openFiles = {path};
  h.Trigger("MenuItemOpen");
  TMemo* memo = h.Main().MemoMain();
  EXPECT_EQ(memo->document()->toRawText(), reference.toRawText());
  EXPECT_EQ(memo->document()->blockCount(), reference.blockCount());
  EXPECT_EQ(h.Main().Doc().EditorText(), QString(expected).replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
  EXPECT_EQ(h.Main().DocumentText(), ToDocumentBytes(expected));
  EXPECT_EQ(h.Main().Doc().FileKind(), Document::Kind::kText);
  EXPECT_EQ(h.Main().Doc().FileName(), path);
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_FALSE(h.Main().IsModified());
  EXPECT_FALSE(h.Main().History().CanUndo());
  EXPECT_FALSE(h.Item("MenuItemUndo")->isEnabled());
  EXPECT_EQ(memo->textCursor().position(), 0);
  EXPECT_EQ(memo->verticalScrollBar()->value(), 0);
  ExpectIdle(h);

  h.Type(QStringLiteral("z"));
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  h.Trigger("MenuItemUndo");
  EXPECT_EQ(memo->document()->toRawText(), reference.toRawText());
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_FALSE(h.Main().History().CanUndo());
}

TEST(LargeTextOpen, CancelWhileReadingKeepsTheEditor) {
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("large.txt");
  WriteFile(path, LargeText());
  h.Main().SetDocumentText("current work");
  h.Main().MarkSaved();
  h.prompt.cancelWhen = [](double) { return true; };
  h.prompt.openFiles = {path};
  h.Trigger("MenuItemOpen");
  EXPECT_EQ(h.Main().DocumentText(), "current work");
  EXPECT_TRUE(h.Main().Doc().FileName().isEmpty());
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
  EXPECT_TRUE(h.program->Settings().recentFiles.empty());
}

// Slices end only where Qt reads the text as setPlainText would: never inside a CR LF,
// whatever kind of line break lies at a slice's end, and a line longer than a slice is
// one block all the same.
TEST(SlicedFill, GivesWhatSetPlainTextGives) {
  const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
  const QString breaks[] = {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\n"),
                            QString(QChar::ParagraphSeparator)};
  for (const QString& lineBreak : breaks) {
    QString text;
    for (int i = 0; text.size() < (2 << 20); ++i) text += QStringLiteral("line ") + pair + QString::number(i) + lineBreak;
    text += QString(200000, QLatin1Char('b')) + lineBreak + QStringLiteral("end");
    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("before"));
    SlicedFill fill(editor, text);
    fill.Start();
    int steps = 0;
    while (!fill.Step(std::chrono::milliseconds(0))) ++steps;
    EXPECT_GT(steps, 3);
    QTextDocument reference;
    reference.setPlainText(text);
    EXPECT_EQ(editor.document()->toRawText(), reference.toRawText()) << lineBreak.toStdString();
    EXPECT_EQ(editor.document()->blockCount(), reference.blockCount()) << lineBreak.toStdString();
    EXPECT_EQ(editor.textCursor().position(), 0);
  }
  QPlainTextEdit editor;
  editor.setPlainText(QStringLiteral("before"));
  SlicedFill empty(editor, QString());
  empty.Start();
  EXPECT_TRUE(empty.Step());
  EXPECT_TRUE(editor.document()->isEmpty());
}

// The real prompt: the work runs on another thread, the UI thread's timers keep firing,
// the progress window shows itself after about half a second and its Cancel stops the
// work at its next report.
TEST(QtPromptProgress, RunsOffTheUiThreadAndCancels) {
  QWidget parent;
  parent.show();
  QtPrompt prompt(&parent);
  Qt::HANDLE workerThread = nullptr;
  LongWork work([&](LongWork& w) {
    workerThread = QThread::currentThreadId();
    for (int i = 0; i < 400; ++i) {
      QThread::msleep(10);
      w.Report(i / 400.0);
    }
  });
  int ticks = 0;
  qint64 longestGap = 0;
  QElapsedTimer sinceTick;
  sinceTick.start();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    longestGap = std::max(longestGap, sinceTick.restart());
  });
  ticker.start(5);
  bool windowSeen = false;
  QTimer::singleShot(900, [&] {
    auto* window = parent.findChild<QDialog*>(QStringLiteral("ProgressWindow"));
    windowSeen = window != nullptr && window->isVisible();
    if (window != nullptr) Click(window, "ButtonCancel");
  });
  QElapsedTimer clock;
  clock.start();
  EXPECT_THROW(prompt.RunWithProgress(QStringLiteral("Working"), work), WorkStopped);
  EXPECT_LT(clock.elapsed(), 3000);  // stopped, not run to its end (4 s)
  EXPECT_TRUE(windowSeen);
  EXPECT_TRUE(work.StopRequested());
  EXPECT_NE(workerThread, QThread::currentThreadId());
  EXPECT_GT(ticks, 50);
  EXPECT_LT(longestGap, 300);
}

TEST(QtPromptProgress, ShortWorkShowsNoWindowAndItsErrorComesBack) {
  QWidget parent;
  QtPrompt prompt(&parent);
  LongWork work([](LongWork&) { throw std::runtime_error("disk full"); });
  try {
    prompt.RunWithProgress(QStringLiteral("Working"), work);
    ADD_FAILURE() << "nothing thrown";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk full");
  }
  auto* window = parent.findChild<QDialog*>(QStringLiteral("ProgressWindow"));
  EXPECT_TRUE(window == nullptr || !window->isVisible());
}

}  // namespace
}  // namespace lockleaf::ui::test
