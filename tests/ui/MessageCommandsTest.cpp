// Saving and opening message files through the windows: the set and give password
// windows, every message fixture, the program password dialog for received messages.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCheckBox>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>

#include "UiTestSupport.h"
#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "ui/security/FormGiveProgramPassword.h"
#include "ui/security/FormSetMessagePassword.h"

namespace lockleaf::ui::test {
namespace {

using Kind = ScriptedPrompt::Kind;



// The digest is lower-case hex, and the tests compare it as plain text, so the manifest's sha256
// values must be written in lower case too.
QString Sha256(const QString& path) {
  return QString::fromLatin1(QCryptographicHash::hash(ReadFile(path), QCryptographicHash::Sha256).toHex());
}

// Scripts of the two message windows.
ScriptedPrompt::WindowScript SetPassword(const QString& password, const QString& confirm) {
  // The passwords are captured by value because the script runs later, when the save command shows
  // its window, and by then this function's parameters are gone.
  return [=](QDialog& w) {
    SetField(&w, "EditMessagePassword", password);
    SetField(&w, "EditConfirmMessagePassword", confirm);
    Click(&w, "BitBtnSet");
  };
}

// An empty password is how the tests give up on a message: the window closes, no notice is shown
// and the document stays. After a wrong password the window is offered again, so such a test
// queues a second script with an empty one to end the round.
ScriptedPrompt::WindowScript GivePassword(const QString& password) {
  return [=](QDialog& w) {
    SetField(&w, "EditMessagePassword", password);
    Click(&w, "BitBtnGO");
  };
}

// The GO button has the same name in both password windows, but the field does not, so this script
// and GivePassword cannot stand in for each other.
ScriptedPrompt::WindowScript GiveProgramPassword(const QString& password) {
  return [=](QDialog& w) {
    SetField(&w, "EditProgramPassword", password);
    Click(&w, "BitBtnGO");
  };
}

// The path is queued before the command is triggered, since the command takes its answer from that
// queue. The tests check the outcome straight after this call, so the window scripts and
// confirmations an opening needs have to be queued before it too.
void Open(EditorHarness& h, const QString& path) {
  h.prompt.openFiles.push_back(path);
  h.Trigger("MenuItemOpen");
}

// The text is held as UTF-8 bytes, the form SetDocumentText takes and DocumentText gives back; the
// attachments are full paths of the source files.
struct Document {
  std::string text;
  QStringList attachments;
};

// The sources go into src/, apart from the temp/ directory into which an opened message unpacks. A
// row found under temp/ after opening therefore came out of the message file and is not simply the
// source again.
Document MakeAttachments(EditorHarness& h) {
  QDir().mkpath(h.Dir() + QStringLiteral("src"));
  const QString a = h.Dir() + QStringLiteral("src/budget.csv");
  const QString b = h.Dir() + QStringLiteral("src/photo.bin");
  WriteFile(a, "year,amount\r\n2026,12\r\n");
  QByteArray binary;
  // 131 is odd, so the sequence 0, 131, 6, 137 and so on runs through all 256 byte values before
  // it repeats. Zero bytes, line ends and bytes that are not valid UTF-8 all occur, which a path
  // that treated the file as text would damage.
  for (int i = 0; i < 5000; ++i) binary.append(static_cast<char>((i * 131) & 0xFF));
  WriteFile(b, binary);
  // The text mixes a two-byte and a four-byte UTF-8 character with CRLF line ends and an empty
  // line. The four-byte one takes two units in a QString, so a conversion that splits or drops
  // half of it shows up in the comparison.
  return {"Zo\xC3\xAB's note\r\n\r\nline three \xF0\x9F\x98\x80\r\n", {a, b}};
}

// Save through the menu and the set-password window, then open the file in a fresh
// document and compare text and attachments.
class SaveAndOpen : public ::testing::TestWithParam<bool /*with password*/> {};

// Runs once per message type. The first half saves and checks what the window, the notices and the
// file report; the second half empties the document and opens the file again, so that what is
// compared can only have come from the file.
TEST_P(SaveAndOpen, RoundTripsTextAndAttachments) {
  const bool withPassword = GetParam();
  EditorHarness h;
  const Document doc = MakeAttachments(h);
  h.Main().SetDocumentText(doc.text);
  h.Main().AddAttachmentRows(doc.attachments);
  const QString file = h.Dir() + QStringLiteral("saved");  // the extension is added
  h.prompt.saveFiles = {file};
  if (withPassword) {
    h.prompt.windows.push_back(SetPassword(QStringLiteral("Ink-Harbor-42-Lantern"), QStringLiteral("Ink-Harbor-42-Lantern")));
  } else {
    // Clearing the check box changes the button's caption to GO while its object name stays
    // BitBtnSet, which is why the script still clicks it by that name.
    h.prompt.windows.push_back([](QDialog& w) {
      Child<QCheckBox>(&w, "CheckBoxSetPassword")->setChecked(false);
      EXPECT_EQ(Child<QAbstractButton>(&w, "BitBtnSet")->text(), QStringLiteral("&GO"));
      Click(&w, "BitBtnSet");
    });
    h.prompt.confirms = {true};  // yes, anyone may read it
  }
  h.Trigger("MenuItemSave");
  // Only the save without a password asks something, namely the one question answered by the
  // confirmation queued above.
  EXPECT_EQ(h.prompt.questionCaptions.size(), withPassword ? 0 : 1);
  const QString path = file + QStringLiteral(".xml");
  EXPECT_EQ(h.prompt.Messages(), QStringList{QStringLiteral("File : ") + path + QStringLiteral(" saved.")});
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_EQ(h.Main().SaveDialogFileName, path);
  // The type is read back from the file itself: 1 for a message under a password, 2 for a plain
  // one.
  EXPECT_EQ(store::ReadMessageType(path.toStdString()), withPassword ? 1 : 2);
  // The password fields are emptied and the program password forgotten.
  auto* setWindow = h.Main().findChild<QDialog*>(QStringLiteral("FormSetMessagePassword"));
  EXPECT_TRUE(SecretText(setWindow, "EditMessagePassword").empty());
  EXPECT_TRUE(h.program->State().CurrentProgramPassword.empty());

  // The notices of the save are dropped here, so the checks further down see only what New and
  // Open bring up.
  h.prompt.Clear();
  h.Trigger("MenuItemNew");
  EXPECT_TRUE(h.prompt.notices.empty());  // saved: no question
  if (withPassword) h.prompt.windows.push_back(GivePassword(QStringLiteral("Ink-Harbor-42-Lantern")));
  Open(h, path);
  EXPECT_EQ(h.Main().DocumentText(), doc.text);
  const QStringList rows = h.Main().Attachments();
  ASSERT_EQ(rows.size(), 2);
  QStringList names;
  for (const QString& row : rows) {
    EXPECT_TRUE(row.startsWith(h.Dir() + QStringLiteral("temp/"))) << row.toStdString();
    names << QFileInfo(row).fileName();
    // The order of the unpacked rows is not relied on: each row is matched to its source by file
    // name. A row with a foreign name would fall through to the second source, and the sorted name
    // list below would then fail.
    const QString source = QFileInfo(doc.attachments[0]).fileName() == QFileInfo(row).fileName() ? doc.attachments[0]
                                                                                                   : doc.attachments[1];
    EXPECT_EQ(Sha256(row), Sha256(source));
  }
  names.sort();
  EXPECT_EQ(names, (QStringList{"budget.csv", "photo.bin"}));
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  EXPECT_TRUE(h.prompt.Messages().isEmpty()) << h.prompt.Messages().join('|').toStdString();
  EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join('|').toStdString();
}

// The generator gives the two runs readable names, so a failure is reported as Type1 or Type2 and
// not by a bare index.
INSTANTIATE_TEST_SUITE_P(Types, SaveAndOpen, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? std::string("Type1") : std::string("Type2"); });

// One window goes through three rounds: a missing confirmation, two unequal passwords, then
// Cancel. It stays open after each refusal and empties its fields, which is why the script types
// the password again every time.
TEST(SetMessagePassword, RefusesEmptyAndUnequalPasswordsAndCancelWritesNothing) {
  EditorHarness h;
  h.Main().SetDocumentText("text");
  const QString path = h.Dir() + QStringLiteral("never.xml");
  h.prompt.saveFiles = {path};
  h.prompt.windows.push_back([](QDialog& w) {
    SetField(&w, "EditMessagePassword", QStringLiteral("one"));
    Click(&w, "BitBtnSet");  // confirmation empty
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(SecretText(&w, "EditMessagePassword").empty());
    SetField(&w, "EditMessagePassword", QStringLiteral("one"));
    // The two differ only in the case of the first letter, so the comparison has to be
    // case-sensitive to refuse them.
    SetField(&w, "EditConfirmMessagePassword", QStringLiteral("One"));
    Click(&w, "BitBtnSet");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(SecretText(&w, "EditConfirmMessagePassword").empty());
    // Something is left in the field before Cancel on purpose; the last check of the test looks at
    // the closed window to see that it was emptied.
    SetField(&w, "EditMessagePassword", QStringLiteral("left behind"));
    Click(&w, "BitBtnCancel");
  });
  h.Trigger("MenuItemSave");
  // One notice per click, in the order of the clicks: the two refusals and then the cancel.
  EXPECT_EQ(h.prompt.Messages(), (QStringList{"File NOT saved. Empty passwords are not accepted",
                                              "File NOT saved. Passwords not identical", "File NOT saved."}));
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  auto* window = h.Main().findChild<QDialog*>(QStringLiteral("FormSetMessagePassword"));
  EXPECT_TRUE(SecretText(window, "EditMessagePassword").empty());
}

// A null file name is what a cancelled save dialog returns. The command has to stop there, before
// a password is asked for.
TEST(SetMessagePassword, CancelledSaveDialogShowsNoWindow) {
  EditorHarness h;
  h.prompt.saveFiles = {QString()};
  h.Trigger("MenuItemSave");
  EXPECT_TRUE(h.prompt.Texts(Kind::Window).isEmpty());
}

TEST(SetMessagePassword, GeneratedPasswordFillsBothFieldsAndTheClipboard) {
  EditorHarness h;
  h.prompt.saveFiles = {h.Dir() + QStringLiteral("g.xml")};
  QString first, confirm;
  h.prompt.windows.push_back([&](QDialog& w) {
    Child<QSpinBox>(&w, "SpinEditPasswordLength")->setValue(4);
    Click(&w, "BitBtnGenerateRandomPassword");
    // Both fields are read inside the script, while the window is still open, because the window
    // empties them when it is done with them.
    first = QString::fromStdString(SecretText(&w, "EditMessagePassword"));
    confirm = QString::fromStdString(SecretText(&w, "EditConfirmMessagePassword"));
    w.close();  // by the title bar: no notice
  });
  h.Trigger("MenuItemSave");
  EXPECT_EQ(first.size(), 4);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-Za-z]{4}$")).match(first).hasMatch());
  EXPECT_EQ(confirm, first);
  EXPECT_EQ(h.prompt.clipboard, first);
  // The list holds the generator's notice alone: closing by the title bar adds no "File NOT
  // saved.", unlike the Cancel button.
  EXPECT_EQ(h.prompt.Messages(), QStringList{"Random password generated and copied to clipboard for 30 seconds."});
}

TEST(SetMessagePassword, PreformattedXmlWritesTheTextAsItStands) {
  EditorHarness h;
  const Document doc = MakeAttachments(h);
  const std::string xml = "<?xml version=\"1.0\"?>\r\n<Root>\xC3\xA9</Root>\r\n";
  h.Main().SetDocumentText(xml);
  h.Main().AddAttachmentRows(doc.attachments);
  ASSERT_FALSE(h.Main().CurrentFileSaved());
  const QString path = h.Dir() + QStringLiteral("raw.xml");
  // The old file, with a second name that sees whether it was rewritten in place.
  WriteFile(path, "old");
  const QString link = h.Dir() + QStringLiteral("link.xml");
  // Both names refer to the same file on disk. Writing in place would change what link.xml shows;
  // putting a new file under the name raw.xml leaves link.xml with the old bytes, which is what
  // the check after the save expects.
  std::filesystem::create_hard_link(path.toStdString(), link.toStdString());
  h.prompt.saveFiles = {path, path};
  auto script = [](QDialog& w) {
    // The password box is cleared first because the preformatted choice is disabled as long as a
    // password is to be set.
    Child<QCheckBox>(&w, "CheckBoxSetPassword")->setChecked(false);
    Child<QRadioButton>(&w, "RadioButtonPreFormatttedXMLInput")->setChecked(true);
    Click(&w, "BitBtnSet");
  };
  h.prompt.windows = {script};
  h.prompt.confirms = {true};  // "raw.xml already exists. Replace?"
  h.Trigger("MenuItemSave");
  EXPECT_EQ(h.prompt.Messages(),
            (QStringList{"The attachments will NOT be embedded / saved using the Preformatted XML mode",
                         QStringLiteral("File : ") + path + QStringLiteral(" saved.")}));
  EXPECT_EQ(ReadFile(path).toStdString(), xml);
  EXPECT_EQ(ReadFile(link), "old");
  // A preformatted save does not count as saving the document: the attachments are not in the
  // file, and the document stays marked as changed.
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  // The next save starts with a password again, whatever was chosen before; the file
  // exists now, so it is replaced only after a Yes.
  h.prompt.Clear();
  h.prompt.confirms = {true};
  h.prompt.windows = {[](QDialog& w) {
    EXPECT_TRUE(Child<QCheckBox>(&w, "CheckBoxSetPassword")->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(&w, "RadioButtonPreFormatttedXMLInput")->isEnabled());
    EXPECT_EQ(Child<QAbstractButton>(&w, "BitBtnSet")->text(), QStringLiteral("&Set"));
    Click(&w, "BitBtnCancel");
  }};
  h.Trigger("MenuItemSave");
  EXPECT_EQ(h.prompt.Texts(Kind::Question), QStringList{"raw.xml already exists. Replace?"});
  EXPECT_EQ(h.prompt.Messages(), QStringList{"File NOT saved."});
}

TEST(SetMessagePassword, UnreadableAttachmentStopsTheSaveWithAnError) {
  EditorHarness h;
  h.Main().SetDocumentText("text");
  // The file is never created. Adding the row succeeds all the same, and the failure appears only
  // when the save has to read the file.
  h.Main().AddAttachmentRows({h.Dir() + QStringLiteral("missing.bin")});
  const QString path = h.Dir() + QStringLiteral("fail.xml");
  h.prompt.saveFiles = {path};
  h.prompt.windows.push_back(SetPassword(QStringLiteral("Ink-Harbor-42-Lantern"), QStringLiteral("Ink-Harbor-42-Lantern")));
  h.Trigger("MenuItemSave");
  EXPECT_EQ(h.prompt.Texts(Kind::Error).size(), 1);
  // The failed save must leave nothing under the chosen name, not even a partly written file.
  EXPECT_FALSE(QFileInfo::exists(path));
  EXPECT_FALSE(h.Main().CurrentFileSaved());
}

// ---- The message fixtures ----

QJsonObject ManifestEntry(const QString& file) {
  // The manifest is read and parsed anew on each call and searched from the top; the first entry
  // with this file name wins.
  const QJsonDocument manifest = QJsonDocument::fromJson(ReadFile(TestData(QStringLiteral("manifest.json"))));
  for (const QJsonValue& entry : manifest.object().value(QStringLiteral("files")).toArray()) {
    if (entry.toObject().value(QStringLiteral("file")).toString() == file) return entry.toObject();
  }
  // This marks the test as failed but does not end it. The caller goes on with an empty object,
  // whose lookups give empty strings and lists, so further mismatches may follow this message.
  ADD_FAILURE() << "no manifest entry " << file.toStdString();
  return {};
}

// The parameter is a fixture's file name, which serves both as the path below the test data and as
// the key into the manifest.
class MessageFixtures : public ::testing::TestWithParam<const char*> {};

// Every message of the shared fixtures opens as its manifest says, through the window
// its type needs.
TEST_P(MessageFixtures, OpenAsTheManifestSays) {
  const QString name = QString::fromLatin1(GetParam());
  const QJsonObject entry = ManifestEntry(name);
  const QJsonObject openWith = entry.value(QStringLiteral("open_with")).toObject();
  const QJsonObject expect = entry.value(QStringLiteral("expect")).toObject();
  const QString keystore = openWith.value(QStringLiteral("keystore")).toString();
  // The manifest names the key store by a file inside its directory, while the harness takes the
  // directory, hence path(): "dir/file" gives "dir". Fixtures that need no key store run on
  // store_initial.
  EditorHarness h(keystore.isEmpty() ? QStringLiteral("store_initial") : QFileInfo(keystore).path());
  if (openWith.contains(QStringLiteral("password"))) {
    h.prompt.windows.push_back(GivePassword(openWith.value(QStringLiteral("password")).toString()));
  }
  if (openWith.contains(QStringLiteral("program_password"))) {
    h.prompt.windows.push_back(GiveProgramPassword(openWith.value(QStringLiteral("program_password")).toString()));
  }
  Open(h, TestData(name));
  EXPECT_EQ(h.Main().DocumentText(), expect.value(QStringLiteral("text")).toString().toStdString());
  QStringList expected, got;
  for (const QJsonValue& a : expect.value(QStringLiteral("attachments")).toArray()) {
    // Name and digest are joined into one string, so the right content under the wrong name fails
    // as well. Both lists are sorted before the comparison, which leaves the order of unpacking
    // free.
    expected << a.toObject().value(QStringLiteral("name")).toString() + QLatin1Char(' ') +
                    a.toObject().value(QStringLiteral("sha256")).toString();
  }
  for (const QString& row : h.Main().Attachments()) got << QFileInfo(row).fileName() + QLatin1Char(' ') + Sha256(row);
  expected.sort();
  got.sort();
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(h.prompt.Messages().isEmpty()) << h.prompt.Messages().join('|').toStdString();
  EXPECT_TRUE(h.prompt.unexpected.isEmpty()) << h.prompt.unexpected.join('|').toStdString();
  // Opening with a key store also puts its user into the caption. The name is fixed here, so a
  // fixture that uses another user's store would need its own expectation.
  if (!keystore.isEmpty()) {
    EXPECT_EQ(h.Main().windowTitle(), QFileInfo(name).fileName() + QStringLiteral(" \u2013 Lockleaf \u2013 alice"));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, MessageFixtures,
                         ::testing::Values("msg_type1_basic.xml", "msg_type1_attachments.xml", "msg_type2_plain.xml",
                                           "msg_type0_to_alice.xml"),
                         [](const auto& info) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the extension is cut off: msg_type1_basic.xml becomes
                           // msg_type1_basic.
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

// A wrong password is reported before anything changes: the document stays as it was
// (text, rows and their files, saved flag, caption).
TEST(GiveMessagePassword, WrongPasswordIsReportedAndKeepsTheDocument) {
  EditorHarness h;
  const Document doc = MakeAttachments(h);
  h.Main().SetDocumentText("mine");
  h.Main().AddAttachmentRows(doc.attachments);
  // With the document marked as saved, Open has no reason to ask about unsaved changes, so a
  // question seen below would have come from the password handling.
  h.Main().MarkSaved();
  const QString caption = h.Main().windowTitle();
  h.prompt.windows.push_back(GivePassword(QString()));
  Open(h, TestData(QStringLiteral("msg_type1_attachments.xml")));
  EXPECT_EQ(h.Main().DocumentText(), "mine");
  EXPECT_TRUE(h.prompt.Messages().isEmpty());

  // Tried with and without attachments, so the wrong password has to be recognised from the text
  // alone as well.
  for (const char* fixture : {"msg_type1_attachments.xml", "msg_type1_basic.xml"}) {
    SCOPED_TRACE(fixture);
    h.prompt.Clear();
    h.prompt.windows.push_back(GivePassword(QStringLiteral("wrong")));
    h.prompt.windows.push_back(GivePassword(QString()));  // offered again: the user gives up
    Open(h, TestData(QString::fromLatin1(fixture)));
    EXPECT_EQ(h.prompt.Texts(Kind::Error), QStringList{"Wrong password"});
    EXPECT_EQ(h.prompt.Texts(Kind::Window),
              QStringList({"FormGiveMessagePassword", "FormGiveMessagePassword"}));
    EXPECT_TRUE(h.prompt.Texts(Kind::Question).isEmpty());
    EXPECT_EQ(h.Main().DocumentText(), "mine");
    // The rows still are the source paths from MakeAttachments, not files unpacked from the
    // message.
    EXPECT_EQ(h.Main().Attachments(), doc.attachments);
    EXPECT_TRUE(h.Main().CurrentFileSaved());
    EXPECT_EQ(h.Main().windowTitle(), caption);
    auto* window = h.Main().findChild<QDialog*>(QStringLiteral("FormGiveMessagePassword"));
    EXPECT_TRUE(SecretText(window, "EditMessagePassword").empty());
  }
}

// After a wrong password the window comes back; the right one then opens the file. A
// password typed decomposed opens a file saved under its composed form.
TEST(GiveMessagePassword, TheWindowComesBackAndEitherNormalFormOpens) {
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("composed.xml");
  pubkey::OsRandom random;
  // The file is written directly through the store, with the ë of the password as the single
  // character U+00EB (bytes C3 AB), so the window's handling of typed text plays no part in saving
  // it.
  store::SaveMessageFile(std::filesystem::path(path.toStdString()), store::kTypePassword, "tea at five", nullptr,
                         store::MessageSecrets{"Zo\xC3\xAB-Harbor-9", nullptr}, random);
  // A plain e is a different password: bringing the typed text to one normal form joins a letter
  // with its mark but does not ignore the mark.
  h.prompt.windows.push_back(GivePassword(QStringLiteral("Zoe-Harbor-9")));
  // Here the same letter is typed as e followed by the combining diaeresis U+0308 (bytes CC 88),
  // which composes to the U+00EB the file was saved under.
  h.prompt.windows.push_back(GivePassword(QString::fromUtf8("Zoe\xCC\x88-Harbor-9")));
  Open(h, path);
  EXPECT_EQ(h.prompt.Texts(Kind::Error), QStringList{"Wrong password"});
  EXPECT_EQ(h.Main().DocumentText(), "tea at five");
  EXPECT_TRUE(h.Main().CurrentFileSaved());
}

// A text that decrypts but is not UTF-8 is asked about: No keeps the document, Yes shows
// the text as unsaved.
TEST(GiveMessagePassword, TextInAnotherEncodingAsksAndNoKeepsTheDocument) {
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("latin1.xml");
  pubkey::OsRandom random;
  // The byte E9 opens a three-byte sequence in UTF-8, but a carriage return follows it, so the
  // text cannot be UTF-8. Read as Windows-1252 the byte is é, which the document then holds as C3
  // A9.
  store::SaveMessageFile(std::filesystem::path(path.toStdString()), store::kTypePassword, "caf\xE9\r\n", nullptr,
                         store::MessageSecrets{"Ink-Harbor-42", nullptr}, random);
  h.Main().SetDocumentText("mine");
  h.Main().MarkSaved();
  const QString question =
      QStringLiteral("Wrong password, or a text in another encoding (the text is not UTF-8). Show the text read as Windows-1252?");
  h.prompt.windows.push_back(GivePassword(QStringLiteral("Ink-Harbor-42")));
  h.prompt.confirms = {false};
  Open(h, path);
  EXPECT_EQ(h.prompt.Texts(Kind::Question), QStringList{question});
  EXPECT_EQ(h.Main().DocumentText(), "mine");
  EXPECT_TRUE(h.Main().CurrentFileSaved());

  // The refused opening keeps nothing of the password, so the second round needs its own window
  // script besides the Yes.
  h.prompt.Clear();
  h.prompt.windows.push_back(GivePassword(QStringLiteral("Ink-Harbor-42")));
  h.prompt.confirms = {true};
  Open(h, path);
  EXPECT_EQ(h.prompt.Texts(Kind::Question), QStringList{question});
  EXPECT_EQ(h.Main().DocumentText(), "caf\xC3\xA9\r\n");
  EXPECT_FALSE(h.Main().CurrentFileSaved());
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
}

// An archive that fails its MD5 beside a text that decodes is damage, not a wrong
// password: the text opens without a question, the notice says why nothing was unpacked.
TEST(GiveMessagePassword, DamagedAttachmentsUnderTheRightPasswordOpenTheText) {
  EditorHarness h;
  const QJsonObject entry = ManifestEntry(QStringLiteral("msg_type1_attachments.xml"));
  QByteArray xml = ReadFile(TestData(QStringLiteral("msg_type1_attachments.xml")));
  // Seven is the length of the tag "<Files>", so this points 100 characters into the encoded
  // archive. The fixture must have that tag without attributes and more than 100 characters in it.
  const qsizetype at = xml.indexOf("<Files>") + 7 + 100;
  // The new character always differs from the old one and is itself a Base64 letter, so the XML
  // stays well formed and the damage comes to light in the archive's checksum.
  xml[at] = xml[at] == 'A' ? 'B' : 'A';
  const QString path = h.Dir() + QStringLiteral("damaged.xml");
  WriteFile(path, xml);
  h.prompt.windows.push_back(
      GivePassword(entry.value(QStringLiteral("open_with")).toObject().value(QStringLiteral("password")).toString()));
  Open(h, path);
  EXPECT_TRUE(h.prompt.Texts(Kind::Question).isEmpty());
  EXPECT_EQ(h.Main().DocumentText(),
            entry.value(QStringLiteral("expect")).toObject().value(QStringLiteral("text")).toString().toStdString());
  EXPECT_TRUE(h.Main().Attachments().isEmpty());
  EXPECT_EQ(h.prompt.Messages(), QStringList{"Attachment corrupted. [Not verified MD5]"});
}

// The password is taken at GO, so nothing of it stays in the field for the next showing.
TEST(GiveProgramPassword, WrongPasswordClosesSilentlyAndLeavesTheFieldEmpty) {
  EditorHarness h(QStringLiteral("store_alice"));
  h.prompt.windows.push_back(GiveProgramPassword(QStringLiteral("mango")));
  Open(h, TestData(QStringLiteral("msg_type0_to_alice.xml")));
  EXPECT_EQ(h.Main().DocumentText(), "");
  EXPECT_TRUE(h.prompt.Messages().isEmpty());
  // The caption still carries no user, as the key store was not unlocked.
  EXPECT_EQ(h.Main().windowTitle(), QStringLiteral("Untitled \u2013 Lockleaf"));
  QString leftInField;
  h.prompt.windows.push_back([&](QDialog& w) {
    // Read before Cancel is clicked, so it shows what the previous showing left behind and not
    // what this one clears.
    leftInField = QString::fromStdString(SecretText(&w, "EditProgramPassword"));
    Click(&w, "BitBtnCancel");
  });
  Open(h, TestData(QStringLiteral("msg_type0_to_alice.xml")));
  EXPECT_TRUE(leftInField.isEmpty());
  EXPECT_EQ(h.Main().DocumentText(), "");
  // The window outlives its showing as a child of the main window, so a password left in its field
  // would stay in memory and be there the next time.
  auto* window = h.Main().findChild<QDialog*>(QStringLiteral("FormGiveProgramPassword"));
  EXPECT_TRUE(SecretText(window, "EditProgramPassword").empty());
}

TEST(GiveProgramPassword, MissingKeyStoreIsReportedAndNothingOpens) {
  // The braces matter: with QString() in their place the line would declare a function named h
  // instead of building a harness. The null name gives a harness without a key store file.
  EditorHarness h(QString{});
  h.prompt.windows.push_back(GiveProgramPassword(QStringLiteral("mango")));
  Open(h, TestData(QStringLiteral("msg_type0_to_alice.xml")));
  // The box names the missing file and the cause after the usual words.
  const QStringList errors = h.prompt.Texts(Kind::Error);
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("File IO error: "))) << errors[0].toStdString();
  // Only the two ends of the message are compared, because the directory between them is not
  // fixed. The ending is the system's own English text for a missing file.
  EXPECT_TRUE(errors[0].endsWith(QStringLiteral("/settingsrsa.bin: No such file or directory"))) << errors[0].toStdString();
  EXPECT_EQ(h.Main().DocumentText(), "");
}

// A damaged file is reported at once, before any password is asked, and the document
// stays as it was.
TEST(OpenMessage, DamagedFileIsReportedBeforeAnyPasswordAndChangesNothing) {
  EditorHarness h;
  h.Main().SetDocumentText("before");
  h.Main().MarkSaved();
  const QString path = h.Dir() + QStringLiteral("broken.xml");
  const QByteArray whole = ReadFile(TestData(QStringLiteral("msg_type1_basic.xml")));
  // The first is a short file that breaks off with its elements open and a type that is no number;
  // the second is a good message cut in half. No password script is queued, since the error has to
  // come first.
  for (const QByteArray& bad : {QByteArray("<Root><Message><Type>x</Type>"), whole.left(whole.size() / 2)}) {
    WriteFile(path, bad);
    h.prompt.Clear();
    Open(h, path);
    EXPECT_EQ(h.prompt.Texts(Kind::Error).size(), 1);
    EXPECT_TRUE(h.prompt.Texts(Kind::Window).isEmpty());
    EXPECT_EQ(h.Main().DocumentText(), "before");
    EXPECT_TRUE(h.Main().CurrentFileSaved());
  }
}

TEST(OpenMessage, UnknownTypeLoadsNothing) {
  EditorHarness h;
  const QString path = h.Dir() + QStringLiteral("type3.xml");
  // The file is well formed and only its type is unknown. Its body is Base64 for "a", so loading
  // it by mistake would replace "kept" and be noticed.
  WriteFile(path, "<Root><Message><Type>3</Type><AESPass>None</AESPass><Body>YQ==</Body><Files>None</Files>"
                  "<FilesMD5>None</FilesMD5></Message></Root>");
  h.Main().SetDocumentText("kept");
  h.Main().MarkSaved();
  Open(h, path);
  EXPECT_EQ(h.Main().DocumentText(), "kept");
  // An unknown type is passed over without a word: neither an error nor a question nor a window
  // appears.
  EXPECT_TRUE(h.prompt.notices.empty());
  EXPECT_TRUE(h.Main().CurrentFileSaved());
}

TEST(OpenMessage, DroppedMessageOpensLikeOpen) {
  EditorHarness h;
  // The drop lands on the text editor itself, and a message dropped there is opened, not inserted
  // as text or added as an attachment. A plain message needs no password, so nothing is queued.
  h.Main().FormDropFiles(h.Main().MemoMain(), {TestData(QStringLiteral("msg_type2_plain.xml"))});
  EXPECT_EQ(h.Main().DocumentText(), ManifestEntry(QStringLiteral("msg_type2_plain.xml"))
                                         .value(QStringLiteral("expect")).toObject()
                                         .value(QStringLiteral("text")).toString().toStdString());
  EXPECT_TRUE(h.Main().CurrentFileSaved());
  // A drop records the path just as the open dialog would.
  EXPECT_EQ(h.Main().OpenDialogFileName, TestData(QStringLiteral("msg_type2_plain.xml")));
}

}  // namespace
}  // namespace lockleaf::ui::test
