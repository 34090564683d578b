// Each document and its attachments in the window: attachments private to one document in
// the owner-only temporary folder, crashed runs' files, saving an attachment out, changed
// attachment files as unsaved work, load failures shown beside the text, keys that act on
// the focused widget, plain-text boxes, the panel's layout, the window's size and the
// focus of the password windows.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "UiTestSupport.h"
#include "store/EditorSettings.h"
#include "store/MessageFile.h"
#include "store/WorkFolder.h"
#include "ui/document/AttachmentsPanel.h"

namespace lockleaf::ui::test {
namespace {

namespace fs = std::filesystem;
using Kind = ScriptedPrompt::Kind;



// The permission bits of the path itself: lstat does not follow a link, unless the path ends in a
// slash. A missing path gives 0, which fails a comparison with 0600 or 0700. The mask keeps the
// setuid, setgid and sticky bits, so an equal result also means that none of them is set.
unsigned ModeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Keeps the order and drops the folders, whose names differ from one document and run to the next.
QStringList Names(const QStringList& paths) {
  QStringList out;
  for (const QString& p : paths) out << QFileInfo(p).fileName();
  return out;
}

// A type 2 message with the given attachments (name -> content), written by the store.
QString MakeMessage(EditorHarness& h, const QString& name, const std::string& text,
                    const std::vector<std::pair<QString, QByteArray>>& files) {
  // Holds the source files and also serves as the work folder. Being declared first it is removed
  // last, after the archive, and by then the message file in the harness's folder has been
  // written.
  QTemporaryDir sources;
  std::vector<fs::path> paths;
  for (const auto& [file, content] : files) {
    WriteFile(sources.path() + QLatin1Char('/') + file, content);
    paths.emplace_back((sources.path() + QLatin1Char('/') + file).toStdString());
  }
  const store::WorkFolder work(sources.path().toStdString());
  const std::optional<store::WorkFile> archive = store::ZipAttachments(paths, work);
  const QString path = h.Dir() + name;
  // The plain type lets a test open the file without answering a password window. Without an
  // archive a null pointer is passed.
  store::SaveMessageFile(path.toStdString(), store::kTypePlain, text, archive ? &*archive : nullptr, {}, h.random);
  return path;
}

// The file answer is queued before the menu item runs, because the command asks for it while
// Trigger is still running. A test that expects a password window has to queue its handler before
// calling this.
void Open(EditorHarness& h, const QString& path) {
  h.prompt.openFiles.push_back(path);
  h.Trigger("MenuItemOpen");
}

// The entries of the temporary folder apart from its lock.
QStringList TempEntries(EditorHarness& h) {
  // Hidden and system entries are listed too, so a forgotten dot file or a dangling link would
  // count as a leftover.
  QDir dir(h.Main().TempDir());
  QStringList out = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
  out.removeAll(QStringLiteral(".lockleaf-lock"));
  return out;
}

// ---- Attachments belong to one document ----

TEST(Documents, EachDocumentHasOnlyItsOwnAttachmentsInAPrivateFolder) {
  // With no umask the modes below are what the program asked for itself. A strict umask such as
  // 077 would turn a careless 0666 into 0600 and hide the mistake. It is set before the harness so
  // that the temporary folder is covered as well.
  const mode_t old = ::umask(0);
  EditorHarness h;
  const QString a = MakeMessage(h, QStringLiteral("a.xml"), "first", {{QStringLiteral("a.txt"), "secret a"}});
  const QString b = MakeMessage(h, QStringLiteral("b.xml"), "second", {{QStringLiteral("b.txt"), "secret b"}});
  EXPECT_EQ(ModeOf(h.Main().TempDir()), 0700u);

  Open(h, a);
  const QStringList first = h.Main().Attachments();
  ASSERT_EQ(Names(first), QStringList{"a.txt"});
  EXPECT_EQ(ModeOf(first[0]), 0600u);
  // The folder made for the document is closed to others too, not just the file in it.
  EXPECT_EQ(ModeOf(QFileInfo(first[0]).path()), 0700u);
  EXPECT_TRUE(first[0].startsWith(h.Main().TempDir()));

  Open(h, b);
  const QStringList second = h.Main().Attachments();
  EXPECT_EQ(Names(second), QStringList{"b.txt"});
  EXPECT_FALSE(QFileInfo::exists(first[0]));  // the previous document's file is gone
  // The one entry left is the second document's folder; the first document's folder went with its
  // file.
  EXPECT_EQ(TempEntries(h).size(), 1);

  // Saved and opened again: still only the second document's attachment.
  const QString saved = h.Dir() + QStringLiteral("again.xml");
  h.prompt.saveFiles = {saved};
  // The handler runs while Save shows its password window, and it fills both fields alike before
  // pressing the button.
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("Kettle*Harbor*58"));
    SetField(&w, "EditConfirmMessagePassword", QStringLiteral("Kettle*Harbor*58"));
    Click(&w, "BitBtnSet");
  });
  h.Trigger("MenuItemSave");
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("Kettle*Harbor*58"));
    Click(&w, "BitBtnGO");
  });
  Open(h, saved);
  ASSERT_EQ(Names(h.Main().Attachments()), QStringList{"b.txt"});
  // The name alone would not show that the content survived being packed, encrypted and unpacked
  // again.
  EXPECT_EQ(ReadFile(h.Main().Attachments()[0]), "secret b");

  h.Trigger("MenuItemNew");
  EXPECT_TRUE(h.Main().Attachments().isEmpty());
  // A new document leaves no folder behind, not even an empty one.
  EXPECT_TRUE(TempEntries(h).isEmpty());
  EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join('|').toStdString();
  ::umask(old);
}

TEST(Documents, ACrashedRunsFilesGoAtTheNextStartAndALinkIsNeverUsed) {
  EditorHarness h;
  // The program has to be gone before the leftovers are planted, so that it is the next start that
  // finds them.
  h.program.reset();
  const QString temp = h.Dir() + QStringLiteral("temp");
  WriteFile(temp + QStringLiteral("/.lockleaf-lock"), "");
  WriteFile(temp + QStringLiteral("/doc-Old123/left.txt"), "left behind");
  // Leftovers come in two places: the usual folder, and a sibling with the same name plus a
  // suffix. Each has a lock file that no running program holds.
  WriteFile(temp + QStringLiteral("-Ab3dE9/.lockleaf-lock"), "");
  WriteFile(temp + QStringLiteral("-Ab3dE9/doc-Old456/left.txt"), "left behind");
  h.Restart();
  // The usual folder is emptied and used again, while the suffixed one is removed whole.
  EXPECT_EQ(h.Main().TempDir(), temp + QLatin1Char('/'));
  EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("/doc-Old123")));
  EXPECT_FALSE(QFileInfo::exists(temp + QStringLiteral("-Ab3dE9")));

  h.program.reset();
  // The link below takes this very name, and QFile::link fails where something already exists.
  ASSERT_FALSE(QFileInfo::exists(temp));
  QDir().mkpath(h.Dir() + QStringLiteral("elsewhere"));
  WriteFile(h.Dir() + QStringLiteral("elsewhere/keep.txt"), "not ours");
  ASSERT_TRUE(QFile::link(h.Dir() + QStringLiteral("elsewhere"), temp));
  h.Restart();
  // This comparison is needed besides the mode check: TempDir ends in a slash, so lstat would
  // follow a link there and report the mode of its target.
  EXPECT_NE(h.Main().TempDir(), temp + QLatin1Char('/'));
  EXPECT_EQ(ModeOf(h.Main().TempDir()), 0700u);
  EXPECT_TRUE(h.Close());
  // Neither the cleaning at start nor the one at exit may reach through the link into a folder
  // that belongs to someone else.
  EXPECT_EQ(ReadFile(h.Dir() + QStringLiteral("elsewhere/keep.txt")), "not ours");
}

// ---- Saving an attachment out, and edited attachments ----

TEST(Documents, SaveAsCopiesTheSelectedAttachmentAndEditedOnesAreUnsavedWork) {
  EditorHarness h;
  const QString msg = MakeMessage(h, QStringLiteral("m.xml"), "text", {{QStringLiteral("plan.txt"), "v1"}});
  // Drops what the prompt has recorded so far, so that the messages compared next come from this
  // click alone.
  h.prompt.Clear();
  Click(&h.Main(), "BitBtnSaveAs");  // nothing selected yet
  EXPECT_EQ(h.prompt.Messages(), QStringList{"Select the attachment to save first."});

  Open(h, msg);
  ASSERT_EQ(h.Main().Attachments().size(), 1);
  // The path of the unpacked file in the temporary folder. The test writes to it later, as an
  // outside editor would.
  const QString row = h.Main().Attachments()[0];
  h.Main().ListViewAttachments()->topLevelItem(0)->setSelected(true);
  const QString out = h.Dir() + QStringLiteral("out/plan copy.txt");
  QDir().mkpath(h.Dir() + QStringLiteral("out"));
  // A file already at the target makes the question about replacing it due, which the queued
  // confirmation answers.
  WriteFile(out, "an older file there");
  h.prompt.saveFiles = {out};
  h.prompt.confirms = {true};  // replace the older file
  // The context menu's action is used here, after the button above, so both ways into the command
  // are run.
  h.Main().Panel()->ContextMenu()->findChild<QAction*>(QStringLiteral("MenuItemSaveAttachmentAs"))->trigger();
  EXPECT_EQ(ReadFile(out), "v1");
  EXPECT_EQ(h.prompt.fileDialogTitles.back(), QStringLiteral("Save attachment as"));
  EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join('|').toStdString();

  // Nothing changed: closing asks nothing. Edited in place: closing asks.
  EXPECT_FALSE(h.Main().HasUnsavedWork());
  // The new content differs in length as well, so noticing the edit does not depend on how fine
  // the file times are.
  WriteFile(row, "v2, longer");
  EXPECT_TRUE(h.Main().HasUnsavedWork());
  // Answering no to the question keeps the window open, which is why Close returns false.
  h.prompt.confirms = {false};
  EXPECT_FALSE(h.Close());
  // Saving the document takes the edited file in.
  h.prompt.saveFiles = {h.Dir() + QStringLiteral("m2.xml")};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("Kettle*Harbor*58"));
    SetField(&w, "EditConfirmMessagePassword", QStringLiteral("Kettle*Harbor*58"));
    Click(&w, "BitBtnSet");
  });
  h.Trigger("MenuItemSave");
  EXPECT_FALSE(h.Main().HasUnsavedWork());
  // The refused Close above has recorded its question. It must be forgotten here, or the check
  // that closing asks nothing would find it.
  h.prompt.Clear();
  EXPECT_TRUE(h.Close());
  EXPECT_TRUE(h.prompt.Texts(Kind::Question).isEmpty());
}

// Several rows at once under a umask that grants everything: each copy is the owner's
// alone (also the one that replaces a readable file), a declined clash keeps its file,
// a target that cannot be written is named with its cause, and nothing goes unsaid.
TEST(Documents, SaveAsWritesEverySelectedRowOwnerOnlyAndNamesEachOneItDidNot) {
  const mode_t old = ::umask(0);
  EditorHarness h;
  const QString msg = MakeMessage(h, QStringLiteral("m.xml"), "text",
                                  {{QStringLiteral("a.txt"), "alpha"},
                                   {QStringLiteral("b.txt"), "bravo"},
                                   {QStringLiteral("c.txt"), "charlie"},
                                   {QStringLiteral("d.txt"), "delta"},
                                   {QStringLiteral("e.txt"), "echo"}});
  Open(h, msg);
  // The order matters for what follows: the save dialogs are answered in row order, so the first
  // path queued is for a.txt and the last for e.txt.
  ASSERT_EQ(Names(h.Main().Attachments()), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}));
  for (int i = 0; i < 5; ++i) h.Main().ListViewAttachments()->topLevelItem(i)->setSelected(true);

  const QString out = h.Dir() + QStringLiteral("out/");
  QDir().mkpath(out);
  WriteFile(out + QStringLiteral("b.txt"), "readable old b");
  // Others may read this file at first. Its mode of 0600 afterwards shows that replacing a file
  // does not keep the permissions it had.
  ASSERT_TRUE(QFile::setPermissions(out + QStringLiteral("b.txt"),
                                    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
  WriteFile(out + QStringLiteral("c.txt"), "keep c");
  // The folder is never created, so writing there fails. Nothing exists at the path either, so no
  // question about replacing is due.
  const QString missing = h.Dir() + QStringLiteral("no such folder/d.txt");
  h.prompt.Clear();
  h.prompt.saveFiles = {out + QStringLiteral("a.txt"), out + QStringLiteral("b.txt"), out + QStringLiteral("c.txt"),
                        missing, out + QStringLiteral("e.txt")};
  // Two answers serve five rows, since b.txt and c.txt are the two whose targets exist.
  h.prompt.confirms = {true, false};  // replace b, keep c
  Click(&h.Main(), "BitBtnSaveAs");

  EXPECT_EQ(h.prompt.fileDialogTitles.size(), 5);
  EXPECT_EQ(h.prompt.Texts(Kind::Question).size(), 2);  // only the two files that existed
  struct Expected {
    const char* name;
    QByteArray content;
  };
  for (const Expected& e : {Expected{"a.txt", "alpha"}, Expected{"b.txt", "bravo"}, Expected{"c.txt", "keep c"},
                            Expected{"e.txt", "echo"}}) {
    const QString path = out + QString::fromLatin1(e.name);
    EXPECT_EQ(ReadFile(path), e.content) << e.name;
    // The kept c.txt still has the mode the test gave it, so the owner-only rule is not checked
    // there.
    if (e.content != "keep c") {
      EXPECT_EQ(ModeOf(path), 0600u) << e.name;
    }
  }
  EXPECT_FALSE(QFileInfo::exists(missing));
  ASSERT_EQ(h.prompt.Texts(Kind::Warning).size(), 1);
  const QString warning = h.prompt.Texts(Kind::Warning)[0];
  EXPECT_TRUE(warning.contains(QStringLiteral("c.txt: ")) && warning.contains(QStringLiteral("kept"))) << warning.toStdString();
  EXPECT_TRUE(warning.contains(QStringLiteral("d.txt: File IO error"))) << warning.toStdString();
  // A row that failed is listed as its name, a colon and the cause. Looking for the name with the
  // colon finds such entries and not a mere mention.
  for (const char* saved : {"a.txt", "b.txt", "e.txt"})
    EXPECT_FALSE(warning.contains(QString::fromLatin1(saved) + QStringLiteral(": "))) << saved;
  EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join('|').toStdString();

  // A cancelled dialog stops the command and names every row left unsaved.
  h.prompt.Clear();
  // The first dialog saves a.txt under a new name and the second is the cancelled one. No third
  // dialog is shown, yet c.txt is named as cancelled along with b.txt.
  h.prompt.saveFiles = {out + QStringLiteral("a2.txt"), QString()};
  // All five rows are still selected from before; without this d.txt and e.txt would be named in
  // the warning too.
  h.Main().ListViewAttachments()->clearSelection();
  for (int i : {0, 1, 2}) h.Main().ListViewAttachments()->topLevelItem(i)->setSelected(true);
  Click(&h.Main(), "BitBtnSaveAs");
  EXPECT_EQ(ReadFile(out + QStringLiteral("a2.txt")), "alpha");
  EXPECT_EQ(h.prompt.Texts(Kind::Warning),
            QStringList{QStringLiteral("Not saved:\nb.txt: cancelled\nc.txt: cancelled")});
  h.Main().MarkSaved();
  ::umask(old);
}

TEST(Documents, AddingANameThatIsListedWarnsOnceAndAddsTheFile) {
  EditorHarness h;
  const QString one = h.Dir() + QStringLiteral("one/x.txt"), two = h.Dir() + QStringLiteral("two/x.txt"),
                other = h.Dir() + QStringLiteral("y.txt");
  // One list for each dialog. The first holds two different names; the second repeats x.txt from
  // another folder. None of the files is created, because a row is just a path until the document
  // is saved.
  h.prompt.openFileLists = {{one, other}, {two}};
  Click(&h.Main(), "BitBtnAddFiles");
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
  Click(&h.Main(), "BitBtnAddFiles");
  // The warning does not hold the file back: it is added at the end, and the row listed earlier
  // stays.
  EXPECT_EQ(h.Main().Attachments(), (QStringList{one, other, two}));
  ASSERT_EQ(h.prompt.Messages().size(), 1);
  EXPECT_TRUE(h.prompt.Messages()[0].startsWith(QStringLiteral("An attachment of the same name is already listed: x.txt")));
}

// ---- Load failures are shown, and nothing unreadable counts as saved ----

struct LoadCase {
  // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // A function and not ready bytes, because building an archive needs the harness's folder and
  // random source, which exist only while the test runs.
  std::function<QByteArray(EditorHarness&)> file;
  // An answer of "yes" confirms and anything else declines. The number of answers is also the
  // number of questions the test expects.
  QStringList answers;  // to the wrong-password question, when one is due
  int errors;           // error boxes shown
  QString errorStart;   // how the error box begins, when it is ours
};

// The plain ZIP archive of one file, as a message would carry it.
QByteArray ZipOf(EditorHarness& h, const QByteArray& content) {
  // The archive is cut out of a message that the store itself has written, so the failing cases
  // start from the same bytes a real file would hold.
  const QString file = h.Dir() + QStringLiteral("zipped.txt");
  WriteFile(file, content);
  const QString plain = h.Dir() + QStringLiteral("zipped.xml");
  const std::vector<fs::path> paths{file.toStdString()};
  const store::WorkFolder work(h.Dir().toStdString());
  const std::optional<store::WorkFile> archive = store::ZipAttachments(paths, work);
  store::SaveMessageFile(plain.toStdString(), store::kTypePlain, "x", &*archive, {}, h.random);
  const QByteArray xml = ReadFile(plain);
  // The 7 is the length of the opening tag, so the slice begins right behind it and ends before
  // the closing tag. White space around the Base64 text is trimmed before decoding.
  const qsizetype from = xml.indexOf("<Files>") + 7;
  return QByteArray::fromBase64(xml.mid(from, xml.indexOf("</Files>") - from).trimmed());
}

// Body and files go in as they are, so the caller passes Base64 or the word None. The digest is
// passed as a whole element, which lets a case leave it out entirely.
QByteArray PlainFile(const QByteArray& body, const QByteArray& files, const QByteArray& md5Element) {
  return "<Root><Message><Type>2</Type><AESPass>None</AESPass><Body>" + body + "</Body><Files>" + files + "</Files>" +
         md5Element + "</Message></Root>";
}

class LoadFailures : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadFailures, TheReadableTextIsShownUnsavedAndTheErrorFollows) {
  const LoadCase& c = GetParam();
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("case.xml");
  // The file is built before the menu command runs, and ZipOf uses the same folder for its own two
  // files under other names.
  WriteFile(path, c.file(h));
  for (const QString& answer : c.answers) h.prompt.confirms.push_back(answer == QStringLiteral("yes"));
  Open(h, path);
  EXPECT_EQ(h.prompt.Texts(Kind::Question).size(), c.answers.size());
  const QStringList errors = h.prompt.Texts(Kind::Error);
  // Stops the test on a wrong count, since the next check reads the first entry.
  ASSERT_EQ(errors.size(), c.errors) << errors.join('|').toStdString();
  if (c.errors > 0) {
    EXPECT_TRUE(errors[0].startsWith(c.errorStart)) << errors[0].toStdString();
  }
  EXPECT_FALSE(h.Main().DocumentText().empty());
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  // Holds for a failed unpacking too: no row may point to a file that was not fully taken out.
  EXPECT_TRUE(h.Main().Attachments().isEmpty());
  EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join('|').toStdString();
}

// The cases stop at different stages: an archive that cannot be unpacked, an archive without its
// digest element, and a text that is not UTF-8 in a message without files. In the second the
// archive is whole, so the absent element is its one defect.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadFailures,
    ::testing::Values(
        LoadCase{"ExtractionFailsAfterTheDigestMatched",
                 [](EditorHarness& h) {
                   // A ZIP archive ends with its directory, and the first 60 bytes do not reach
                   // it. The digest is taken over the shortened bytes, so the digest check passes
                   // and the failure comes from unpacking.
                   const QByteArray cut = ZipOf(h, QByteArray(4000, 'z')).left(60);
                   const QByteArray md5 = QCryptographicHash::hash(cut, QCryptographicHash::Md5).toHex();
                   return PlainFile("QUJD", cut.toBase64(), "<FilesMD5>" + md5 + "</FilesMD5>");
                 },
                 {},
                 1,
                 QString()},
        LoadCase{"NoFilesMD5",
                 [](EditorHarness& h) { return PlainFile("QUJD", ZipOf(h, "x").toBase64(), ""); },
                 {},
                 1,
                 QStringLiteral("The message file is not valid: the element FilesMD5")},
        LoadCase{"TextThatIsNotUtf8ShownOnRequest",
                 [](EditorHarness&) { return PlainFile(QByteArray("\xff\xfe\x41").toBase64(), "None", "<FilesMD5>None</FilesMD5>"); },
                 {QStringLiteral("yes")},
                 0,
                 QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Keys act on the focused widget ----

TEST(Documents, KeysInTheListActOnItsRowsAndNeverOnTheText) {
  EditorHarness h;
  h.Main().show();
  h.Main().activateWindow();
  // Focus is given to a widget only in an active window, and becoming active takes some turns of
  // the event loop.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&h.Main()));
  h.Main().SetDocumentText("keep this text");
  // The selected text is bait: a paste, cut or delete that reached the editor would replace or
  // remove all of it. That the text and its selection are still there at the end shows that none
  // did.
  h.Main().MemoMain()->selectAll();
  h.Main().AddAttachmentRows({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")});
  QTreeWidget* list = h.Main().ListViewAttachments();
  list->setFocus();
  ASSERT_TRUE(h.Main().Panel()->HasFocus());
  QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(h.Main().Panel()->SelectedPaths().size(), 3);
  list->clearSelection();
  list->topLevelItem(1)->setSelected(true);
  // Something to paste has to be there, or Ctrl+V would change nothing even if it went to the
  // wrong widget.
  h.prompt.clipboard = QStringLiteral("pasted");
  QTest::keyClick(list, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_X, Qt::ControlModifier);
  QTest::keyClick(list, Qt::Key_Delete);
  // The three keys together take out one row, the selected one, and the paste adds none.
  EXPECT_EQ(h.Main().Attachments(), (QStringList{"/a", "/c"}));
  list->topLevelItem(0)->setSelected(true);
  h.Trigger("MenuItemDelete");  // the menu item too acts on the focused list
  EXPECT_EQ(h.Main().Attachments(), QStringList{"/c"});
  // Selects the one row left and leaves the editor's own selection alone.
  h.Trigger("MenuItemSelectAll");
  EXPECT_EQ(h.Main().Panel()->SelectedPaths(), QStringList{"/c"});
  EXPECT_EQ(h.Main().DocumentText(), "keep this text");
  EXPECT_TRUE(h.Main().MemoMain()->textCursor().hasSelection());
  h.Main().MarkSaved();
  // Clearing the rows changes the document once more, so it is marked as saved again before Close,
  // which would otherwise ask.
  h.Main().Panel()->BitBtnClearAllClick();
  h.Main().MarkSaved();
  EXPECT_TRUE(h.Close());
}

// ---- Boxes show file text as plain text ----

TEST(Documents, EveryMessageBoxShowsPlainText) {
  // The real prompt and not the scripted one, because the boxes themselves are under test.
  QtPrompt prompt;
  const QString text = QStringLiteral("<b>x</b> from a file");
  struct Box {
    const char* name;
    std::function<void()> show;
  };
  const std::vector<Box> boxes = {
      {"Information", [&] { prompt.Information(text); }},
      {"Warning", [&] { prompt.Warning(text); }},
      {"Error", [&] { prompt.Error(text); }},
      {"Ask", [&] { EXPECT_FALSE(prompt.Ask(QStringLiteral("caption"), text)); }},
  };
  for (const Box& box : boxes) {
    // The starting values for format and text are wrong on purpose: if the code in the timer never
    // ran, the checks after the box would fail.
    Qt::TextFormat format = Qt::AutoText;
    QString shown;
    // Starts as true because three of the boxes have no No button and so nothing to check. Ask
    // sets it from the button that is really the default.
    bool noIsDefault = true;
    // Set up before the box opens, since show returns only when the box is closed. The box runs
    // its own event loop, and the timer fires in there, reads the box and closes it.
    QTimer::singleShot(0, [&] {
      auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(open, nullptr);
      format = open->textFormat();
      shown = open->text();
      if (QAbstractButton* no = open->button(QMessageBox::No)) {
        noIsDefault = open->defaultButton() == no;
        // Pressing No is what makes Ask return false, as its entry in the table expects.
        no->click();
      } else {
        open->accept();
      }
    });
    box.show();
    EXPECT_EQ(format, Qt::PlainText) << box.name;
    EXPECT_EQ(shown, text) << box.name;
    EXPECT_TRUE(noIsDefault) << box.name;
  }
}

// A document that holds attachments shows them, even where the user had hidden the
// panel: nothing it holds stays out of sight.
TEST(Documents, OpeningAMessageWithAttachmentsShowsThePanel) {
  EditorHarness h;
  h.Trigger("MenuItemShowAttachments");
  // The menu item is a switch and the panel starts out shown, so triggering it once hides the
  // panel.
  ASSERT_FALSE(h.Item("MenuItemShowAttachments")->isChecked());
  // A message without attachments comes first as the counter-check: opening a file does not by
  // itself bring the panel back.
  h.prompt.openFiles = {TestData(QStringLiteral("msg_type2_plain.xml"))};
  h.Trigger("MenuItemOpen");
  EXPECT_FALSE(h.Item("MenuItemShowAttachments")->isChecked()) << "no attachments: the choice stays";
  h.prompt.openFiles = {TestData(QStringLiteral("msg_type1_attachments.xml"))};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("Tulip&Anchor 7"));
    Click(&w, "BitBtnGO");
  });
  h.Trigger("MenuItemOpen");
  ASSERT_FALSE(h.Main().Attachments().isEmpty());
  EXPECT_TRUE(h.Item("MenuItemShowAttachments")->isChecked());
  // The window is never shown in this test, so isVisible would be false in any case. isVisibleTo
  // tells whether the list would appear along with the window.
  EXPECT_TRUE(h.Main().ListViewAttachments()->isVisibleTo(&h.Main()));
}

// ---- Layout and the window's size ----

TEST(Documents, PanelButtonsAreWhollyVisibleInASmallWindow) {
  EditorHarness h;
  ASSERT_TRUE(h.Item("MenuItemShowAttachments")->isChecked()) << "the panel is shown from the first start";
  h.Main().show();
  // The first size is below what the window allows, and Qt holds a resize at the minimum. So it
  // tests the smallest window a user can reach; the failure messages give the width asked for, not
  // the one reached.
  for (const QSize size : {QSize(1, 1), QSize(300, 300), QSize(900, 600)}) {
    h.Main().resize(size);
    // The layout places the buttons while events are handled, so their geometry is read after
    // that.
    QApplication::processEvents();
    for (const char* name : {"BitBtnAddFiles", "BitBtnRemove", "BitBtnClearAll", "BitBtnSaveAs"}) {
      auto* button = Child<QPushButton>(&h.Main(), name);
      ASSERT_NE(button, nullptr);
      // The size hint is what the caption needs in the current font and style; a smaller button
      // would cut it off.
      const QSize hint = button->sizeHint();
      EXPECT_GE(button->width(), hint.width()) << name << " at " << size.width();
      EXPECT_GE(button->height(), hint.height()) << name << " at " << size.width();
      // Inside its group and inside the window, not cut off by either.
      const QRect inWindow(button->mapTo(&h.Main(), QPoint(0, 0)), button->size());
      // A button's geometry is relative to its group, so it is mapped to window coordinates for
      // this check and used as it is for the next.
      EXPECT_TRUE(h.Main().rect().contains(inWindow)) << name << " at " << size.width();
      EXPECT_TRUE(button->parentWidget()->rect().contains(button->geometry())) << name;
    }
  }
  h.Main().MarkSaved();
}

TEST(Documents, FirstWindowIsComfortableAndTheLastSizeIsKept) {
  EditorHarness h;
  // The whole frame fits the screen, at the comfortable size where there is room.
  const QSize free = h.Main().screen()->availableSize();
  // The expected size is worked out from the screen at hand, so the test does not depend on one
  // resolution.
  const store::WindowSize first = store::FirstWindowSize({free.width(), free.height()});
  EXPECT_EQ(h.Main().size(), QSize(first.width, first.height));
  // The frame includes the title bar and borders, which size leaves out.
  EXPECT_LE(h.Main().frameGeometry().height(), free.height());
  // Four different numbers for size and position, so that a value stored under the wrong key would
  // show.
  h.Main().resize(777, 555);
  h.Main().move(40, 50);
  ASSERT_TRUE(h.Close());
  // Read right after Close and before the restart, so the values must be on disk by then.
  const QByteArray ini = ReadFile(h.Dir() + QStringLiteral("settings.ini"));
  for (const char* key : {"WindowLeft=40", "WindowTop=50", "WindowWidth=777", "WindowHeight=555"}) {
    EXPECT_TRUE(ini.contains(key)) << key << "\n" << ini.constData();
  }
  h.Restart();
  EXPECT_EQ(h.Main().size(), QSize(777, 555));
  EXPECT_EQ(h.Main().pos(), QPoint(40, 50));
}

// ---- The password windows ----

TEST(Documents, PasswordWindowsStartInTheFirstEmptyField) {
  EditorHarness h(QStringLiteral("store_alice"));
  QStringList focused;
  // Notes which field has the keyboard, then rejects the window so that the command ends without a
  // password and the next one can start. A window with no focused field is noted as "none" and
  // fails the comparison below.
  auto record = [&](QDialog& w) {
    focused << (w.focusWidget() != nullptr ? w.focusWidget()->objectName() : QStringLiteral("none"));
    w.reject();
  };
  h.prompt.saveFiles = {h.Dir() + QStringLiteral("s.xml")};
  h.prompt.windows = {record};
  h.Trigger("MenuItemSave");
  h.prompt.windows = {record};
  Open(h, TestData(QStringLiteral("msg_type1_basic.xml")));
  h.prompt.windows = {record};
  Open(h, TestData(QStringLiteral("msg_type0_to_alice.xml")));
  h.prompt.windows = {record};
  h.Trigger("MenuItemRecediverSettings");  // its program password panel
  // In the order of the commands above: saving, opening a message under a password, opening one
  // addressed to a recipient, and the settings.
  EXPECT_EQ(focused,
            (QStringList{"EditMessagePassword", "EditMessagePassword", "EditProgramPassword", "EditPassword"}));
}

}  // namespace
}  // namespace lockleaf::ui::test
