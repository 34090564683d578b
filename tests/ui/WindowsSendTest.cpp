// The send window through the prompt seam: the panel, importing friends by button
// and by drop, sorting, checking, removing and saving, exporting friends' keys and
// encrypting the document once per checked friend.
#include <QDir>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUrl>

#include "ui/document/EditorWidgets.h"  // before the support header, which uses the editor widget
#include "UiTestSupport.h"
#include "pubkey/Rsa.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/FriendImport.h"
#include "store/PublicKeyFile.h"
#include "ui/keys/FormSend.h"
#include "ui/keys/PasswordGate.h"
#include "ui/model/KeySession.h"

namespace lockleaf::ui {
namespace {

using test::EditorHarness;
using test::TestData;

constexpr const char* kAlicePassword = "Juniper*Falls*31";

QStringList Column(const QTreeWidget& list, int column) {
  QStringList texts;
  for (int i = 0; i < list.topLevelItemCount(); ++i) texts << list.topLevelItem(i)->text(column);
  return texts;
}

QList<bool> Checks(const QTreeWidget& list) {
  QList<bool> checks;
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    checks << (list.topLevelItem(i)->checkState(0) == Qt::Checked);
  }
  return checks;
}

class WindowsSend : public ::testing::Test {
 protected:
  explicit WindowsSend(const QString& store = QStringLiteral("store_initial")) : h(store) {}

  TFormSend& Window() { return h.program->Send(); }
  std::filesystem::path Dir() const { return std::filesystem::path(h.Dir().toStdString()); }

  void Show(std::function<void(TFormSend&)> script) {
    h.Main().MarkSaved();  // Send opens without the unsaved-work question
    h.prompt.windows.push_back([this, script](QDialog&) { script(Window()); });
    h.Trigger("MenuItemSend");
  }
  // Another program writes these friends into the store; the window shows them after a re-read.
  void StoreFriends(TFormSend& w, const char* password, const std::vector<store::FriendRow>& rows) {
    store::ChangeKeyStore(Dir(), password, [&rows](store::KeyStoreImage& image) { image.friends = rows; });
    w.Session().Reload();
  }
  static void Unlock(TFormSend& w, const QString& password) {
    test::SetSecretText(*w.PanelGate->EditPassword, password);
    w.PanelGate->BitBtnActivate->click();
  }
  // Drops local files on the window at the centre of `target`, as the desktop does.
  static void DropOn(TFormSend& w, QWidget* target, const QStringList& paths) {
    QApplication::processEvents();  // lays the window out after the panel went away
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    mime.setUrls(urls);
    const QPointF at = target->mapTo(&w, target->rect().center());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window's event handler: the application's dispatcher delivers
    // drops only from a drag it runs itself.
    static_cast<QObject&>(w).event(&drop);
  }
  QString Copy(const QString& data, const QString& name) {
    const QString path = h.Dir() + name;
    EXPECT_TRUE(QFile::copy(TestData(data), path));
    return path;
  }

  EditorHarness h;
};

// The user's documents folder, pointed at a fresh folder through the desktop's
// user-dirs file for as long as the object lives.
class DocumentsFolder {
 public:
  DocumentsFolder() : oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    QFile dirs(config_.filePath("user-dirs.dirs"));
    EXPECT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"" + docs_.path().toUtf8() + "/Documents\"\n");
    dirs.close();
    qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
  }
  ~DocumentsFolder() {
    if (oldConfig_.isEmpty()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", oldConfig_);
    }
  }
  QString Path() const { return docs_.path() + "/Documents/"; }

 private:
  QByteArray oldConfig_;
  QTemporaryDir config_;
  QTemporaryDir docs_;
};

class WindowsSendAlice : public WindowsSend {
 protected:
  WindowsSendAlice() : WindowsSend(QStringLiteral("store_alice")) {}
};

TEST_F(WindowsSend, ImportsByButtonAndByDropOnTheListOnly) {
  const QString a = Copy("alice.PublicKey", "a.PublicKey");
  const QString b = Copy("bob.PublicKey", "b.publickey");
  const QString c = Copy("bob.PublicKey", "c.txt");
  const QString bob = Copy("bob.PublicKey", "bob.PublicKey");
  h.prompt.openFiles = {QString(), bob};
  Show([&](TFormSend& w) {
    EXPECT_FALSE(w.PanelGate->isHidden());
    EXPECT_TRUE(w.GroupBoxFriends->isHidden());
    DropOn(w, w.PanelGate, {a});
    EXPECT_EQ(h.prompt.Messages(), QStringList({"Here you cannot drop any files."}));

    Unlock(w, "wrong");  // no reaction
    EXPECT_FALSE(w.PanelGate->isHidden());
    EXPECT_EQ(test::SecretFieldText(*w.PanelGate->EditPassword), "wrong");
    Unlock(w, "mango");
    ASSERT_TRUE(w.PanelGate->isHidden());
    ASSERT_FALSE(w.GroupBoxFriends->isHidden());

    DropOn(w, w.ListViewFriends->viewport(), {a, b, c});
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"alice"}));
    DropOn(w, w.BitBtnRemove, {a});
    EXPECT_EQ(w.ListViewFriends->topLevelItemCount(), 1);

    w.BitBtnAddFriend->click();  // cancelled
    w.BitBtnAddFriend->click();
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"alice", "bob"}));
    // The row shows key length, public exponent and modulus in that order.
    EXPECT_EQ(w.ListViewFriends->topLevelItem(0)->text(1), "2048");
    EXPECT_EQ(w.ListViewFriends->topLevelItem(0)->text(2), "00000101");
    EXPECT_EQ(Checks(*w.ListViewFriends), QList<bool>({false, false}));
  });
  // Each import says what it did, and names the files it skipped for their extension.
  EXPECT_EQ(h.prompt.Messages(),
            QStringList({"Here you cannot drop any files.",
                         "1 friend added\r\nb.publickey: not a .PublicKey file name (skipped)\r\n"
                         "c.txt: not a .PublicKey file name (skipped)",
                         "Here you cannot drop any files.", "1 friend added"}));
  EXPECT_TRUE(h.prompt.unexpected.empty());
  // Each import is in the store as soon as it is made.
  const auto stored = store::LoadKeyStore(Dir(), "mango").friends;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].nickname, "bob");
}

TEST(FriendCompare, FoldsOnlyAToZToUpperCase) {
  const struct {
    QString a, b;
    int sign;
  } cases[] = {
      {"abc", "ABD", -1}, {"Alice", "alice", 0}, {"ab", "a", 1},
      {"_x", "a", 1},  // '_' lies above the upper-case letters, below the lower-case ones
      {"512", "1024", 1}, {"", "", 0},
  };
  for (const auto& c : cases) {
    const int r = CompareFriendTexts(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a.toStdString() << " vs " << c.b.toStdString();
  }
}

TEST_F(WindowsSend, SortsByTheClickedColumnAndKeepsTheOrderState) {
  Show([&](TFormSend& w) {
    Unlock(w, "mango");
    StoreFriends(w, "mango", {{"bob", "2048", "03", "AA"}, {"Alice", "1024", "03", "BB"},
                              {"carl", "512", "03", "CC"}, {"_x", "4096", "03", "DD"}});
    QHeaderView* header = w.ListViewFriends->header();
    emit header->sectionClicked(1);
    EXPECT_EQ(Column(*w.ListViewFriends, 1), QStringList({"1024", "2048", "4096", "512"}));
    emit header->sectionClicked(1);
    EXPECT_EQ(Column(*w.ListViewFriends, 1), QStringList({"512", "4096", "2048", "1024"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"Alice", "bob", "carl", "_x"}));
    emit header->sectionClicked(0);
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"_x", "carl", "bob", "Alice"}));
  });
  EXPECT_EQ(Window().SortColumn, 0);
  EXPECT_TRUE(Window().SortDescending);
  // The state survives the window: a later load comes in in the same order.
  Show([&](TFormSend& w) {
    Unlock(w, "mango");
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"_x", "carl", "bob", "Alice"}));
  });
}

TEST_F(WindowsSendAlice, CheckAllRemoveAndSaveOnlyWhenUnlocked) {
  const std::string untouched = store::ReadFileBytes(Dir() / "settingsrsa.bin");
  Show([&](TFormSend&) {});  // shown and closed without the password: nothing is written
  EXPECT_EQ(store::ReadFileBytes(Dir() / "settingsrsa.bin"), untouched);

  Show([&](TFormSend& w) {
    Unlock(w, kAlicePassword);
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"bob", "carol"}));
    w.BitBtnCheckAll->click();
    EXPECT_EQ(Checks(*w.ListViewFriends), QList<bool>({true, true}));
    EXPECT_EQ(w.BitBtnCheckAll->text(), "Unc&heck all");
    w.BitBtnCheckAll->click();
    EXPECT_EQ(Checks(*w.ListViewFriends), QList<bool>({false, false}));
    EXPECT_EQ(w.BitBtnCheckAll->text(), "C&heck all");
    w.ListViewFriends->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w.BitBtnRemove->click();
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"carol"}));
  });
  const store::KeyStoreImage image = store::LoadKeyStore(Dir(), kAlicePassword);
  ASSERT_EQ(image.friends.size(), 1u);
  EXPECT_EQ(image.friends[0].nickname, "carol");
  EXPECT_EQ(image.username, "alice");  // the rest of the store is kept
  EXPECT_EQ(image.myPublicKey, "00000101");
}

// Opened from File > Friends... the window keeps the friends and sends nothing,
// for that showing only; Close leaves it in either mode.
// A nickname is someone else's text: its controls and direction overrides show escaped,
// while the row still stands for the friend as stored.
TEST_F(WindowsSendAlice, HostileNicknamesShowEscaped) {
  store::ChangeKeyStore(Dir(), kAlicePassword, [](store::KeyStoreImage& image) {
    image.friends.push_back({"evil\xE2\x80\xAEtxt.exe\x1B[2J", "1024", "3", "AB"});
  });
  Show([&](TFormSend& w) {
    Unlock(w, kAlicePassword);
    EXPECT_EQ(Column(*w.ListViewFriends, 0),
              QStringList({"bob", "carol", QStringLiteral("evil\\u{202E}txt.exe\\x1B[2J")}));
  });
}

TEST_F(WindowsSendAlice, ManageOnlyKeepsFriendsWithoutEncryptAndCloseCloses) {
  Window().SetManageOnly(true);
  Show([&](TFormSend& w) {
    EXPECT_EQ(w.windowTitle(), "Friends");
    Unlock(w, kAlicePassword);
    EXPECT_FALSE(w.BitBtnEncryptMessage->isVisibleTo(&w));
    EXPECT_TRUE(w.BitBtnExportFriendsKeys->isVisibleTo(&w));
    w.ListViewFriends->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w.BitBtnEncryptMessageClick();  // the handler itself refuses, not only the hidden button
    EXPECT_TRUE(h.prompt.Messages().isEmpty());  // a send always reports, even "select a friend"
    EXPECT_TRUE(h.prompt.Texts(ScriptedPrompt::Kind::Question).isEmpty());
    w.BitBtnRemove->click();
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"carol"}));
    w.BitBtnClose->click();
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_EQ(store::LoadKeyStore(Dir(), kAlicePassword).friends.size(), 1u);

  // The mode went with the closing: Send opens the send window.
  Show([&](TFormSend& w) {
    EXPECT_EQ(w.windowTitle(), "Send to ...");
    EXPECT_EQ(w.BitBtnClose->text(), "&Close");
    Unlock(w, kAlicePassword);
    EXPECT_TRUE(w.BitBtnEncryptMessage->isVisibleTo(&w));
    w.BitBtnClose->click();
    EXPECT_FALSE(w.isVisible());
  });
}

// A 1024-bit pair for a friend whose key store the test holds.
struct Pair {
  Pair() {
    pubkey::SeededRandom random(2024);
    pubkey::RsaPublicKeyInit(pub);
    pubkey::RsaPrivateKeyInit(priv);
    pubkey::RsaGenerateKeyPair(random, pub, priv, 1024);
  }
  ~Pair() {
    pubkey::RsaPublicKeyFinalise(pub);
    pubkey::RsaPrivateKeyFinalise(priv);
  }
  pubkey::RsaPublicKey pub;
  pubkey::RsaPrivateKey priv;
};

// The document text a message file yields under one private key; empty when it does not open.
std::string OpenWith(const QString& file, const QString& temp, int bits, std::string_view modulus,
                     std::string_view privateExponent, std::size_t* attachments = nullptr) {
  const store::OwnPrivateKey key{bits, modulus, privateExponent};
  store::LoadOptions options;
  options.ownKey = &key;
  try {
    const auto loaded = store::LoadMessageFile(file.toStdString(), temp.toStdString(), options);
    if (attachments != nullptr) *attachments = loaded.attachments.size();
    return loaded.text;
  } catch (const std::exception&) {
    return {};
  }
}

TEST_F(WindowsSend, EncryptsOneFilePerCheckedFriendThatOnlyThatFriendOpens) {
  const Pair dave;
  const std::string daveModulus = pubkey::BigNatToHex(dave.pub.Modulus);
  const QString daveFile = h.Dir() + "dave.PublicKey";
  store::ExportPublicKey(daveFile.toStdString(), "dave", pubkey::BigNatToHex(dave.pub.Exponent), "1024",
                         daveModulus);
  const store::KeyStoreImage alice = store::LoadKeyStore(
      std::filesystem::path(TestData("store_alice").toStdString()), kAlicePassword);

  ASSERT_TRUE(QDir(h.Dir()).mkpath("docs"));
  h.Main().LastDocumentFileName = h.Dir() + "docs/letter.xml";
  const std::string text = "Meet at noon.\r\nBring the map.\r\n";
  h.Main().SetDocumentText(text);
  const QString attachment = h.Dir() + "map.txt";
  {
    QFile f(attachment);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("north by north-west");
  }
  h.Main().AddAttachmentRows({attachment});

  h.prompt.openFiles = {TestData("alice.PublicKey"), daveFile};
  Show([&](TFormSend& w) {
    Unlock(w, "mango");
    w.BitBtnEncryptMessage->click();  // nobody checked
    w.BitBtnExportFriendsKeys->click();
    w.BitBtnAddFriend->click();
    w.BitBtnAddFriend->click();
    w.BitBtnCheckAll->click();
    w.BitBtnEncryptMessage->click();
  });
  const QString docs = h.Dir() + "docs/";
  EXPECT_EQ(h.prompt.Messages(),
            QStringList({"Please select at least one friend.", "Please select at least one friend.",
                         "1 friend added", "1 friend added", "All messages saved at folder : \r\n" + docs}));

  const QStringList files = QDir(docs).entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
  const QRegularExpression stamp(
      R"(^Message-to-(alice|dave)\[\d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.\d{3}\]\.xml$)");
  for (const QString& f : files) EXPECT_TRUE(stamp.match(f).hasMatch()) << f.toStdString();
  const QString toAlice = docs + files[0];
  const QString toDave = docs + files[1];
  ASSERT_TRUE(files[0].startsWith("Message-to-alice"));

  const QString temp = h.Dir() + "opened/";
  ASSERT_TRUE(QDir().mkpath(temp));
  const std::string davePrivate = pubkey::BigNatToHex(dave.priv.PrivateExponent);
  std::size_t attached = 0;
  EXPECT_EQ(OpenWith(toAlice, temp, 2048, alice.myModulus, alice.myPrivateKey, &attached), text);
  EXPECT_EQ(attached, 1u);
  EXPECT_EQ(OpenWith(toDave, temp, 1024, daveModulus, davePrivate), text);
  EXPECT_NE(OpenWith(toAlice, temp, 1024, daveModulus, davePrivate), text);
  EXPECT_NE(OpenWith(toDave, temp, 2048, alice.myModulus, alice.myPrivateKey), text);
}

TEST_F(WindowsSend, NicknamesFromFilesNeverLeaveTheTargetFolder) {
  const QString hostile = h.Dir() + "hostile.PublicKey";
  const auto alice = store::ImportPublicKey(TestData("alice.PublicKey").toStdString());
  ASSERT_TRUE(alice.has_value());
  store::ExportPublicKey(hostile.toStdString(), "../../escape/x", alice->publicKey, alice->keyLength,
                         alice->modulus);
  ASSERT_TRUE(QDir(h.Dir()).mkpath("keys"));
  Window().SaveDialogPublicKeyFileName = h.Dir() + "keys/mine.PublicKey";
  h.Main().SetDocumentText("hello\r\n");
  const DocumentsFolder documents;

  h.prompt.openFiles = {hostile};
  Show([&](TFormSend& w) {
    Unlock(w, "mango");
    w.BitBtnAddFriend->click();
    w.BitBtnCheckAll->click();
    w.BitBtnEncryptMessage->click();  // never saved nor opened: to the user's documents
    w.BitBtnExportFriendsKeys->click();
  });
  EXPECT_EQ(h.prompt.Messages(),
            QStringList({"1 friend added", "All messages saved at folder : \r\n" + documents.Path(),
                         "Public keys exported at the folder : \r\n" + h.Dir() + "keys/"}));
  EXPECT_TRUE(QDir(h.Dir()).entryList({"Message-to-*"}, QDir::Files).isEmpty()) << "not in the program folder";
  const QStringList sent = QDir(documents.Path()).entryList({"Message-to-*"}, QDir::Files);
  ASSERT_EQ(sent.size(), 1);
  EXPECT_FALSE(sent.front().contains("/"));
  const QStringList exported = QDir(h.Dir() + "keys").entryList(QDir::Files);
  ASSERT_EQ(exported.size(), 1);
  for (const char* outside : {"../escape", "../../escape", "escape"}) {
    EXPECT_FALSE(QFileInfo::exists(h.Dir() + outside)) << outside;
  }
  // The exported file still carries the nickname unchanged.
  const auto back = store::ImportPublicKey((h.Dir() + "keys/" + exported.front()).toStdString());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->nickname, "../../escape/x");
}

// alice.PublicKey of the test data: SHA-256 of its modulus without the leading
// zero and ":101", worked out with sha256sum and grouped by hand.
constexpr const char* kAliceFingerprint = "0029 4452 233F 62D9 B470 C529 0418 6449";
constexpr int kFingerprintColumn = 4;

TEST_F(WindowsSend, ImportsKnowTheFriendsAndTheListShowsFingerprints) {
  const QString alice = Copy("alice.PublicKey", "alice.PublicKey");
  const QString bob = Copy("bob.PublicKey", "bob.PublicKey");
  store::FriendRow bobRow = *store::ImportPublicKey(bob.toStdString());
  const std::string oldFingerprint = store::RowFingerprint(bobRow);
  bobRow.modulus.back() = bobRow.modulus.back() == 'F' ? 'D' : 'F';  // bob's new key
  const std::string newFingerprint = store::RowFingerprint(bobRow);
  const QString bobNew = h.Dir() + "bob-new.PublicKey";
  store::ExportPublicKey(bobNew.toStdString(), "bob", bobRow.publicKey, bobRow.keyLength, bobRow.modulus);
  const QString question = QString::fromStdString("A friend's key changed.\r\nbob already has the key " + oldFingerprint +
                                                  ". Replace it with " + newFingerprint + "?");
  Show([&](TFormSend& w) {
    Unlock(w, "mango");
    DropOn(w, w.ListViewFriends->viewport(), {alice, bob});
    EXPECT_EQ(w.ListViewFriends->headerItem()->text(kFingerprintColumn), "Fingerprint");
    EXPECT_EQ(w.ListViewFriends->header()->visualIndex(kFingerprintColumn), 1) << "shown beside the nickname";
    EXPECT_EQ(Column(*w.ListViewFriends, kFingerprintColumn),
              QStringList({kAliceFingerprint, QString::fromStdString(oldFingerprint)}));
    w.ListViewFriends->topLevelItem(1)->setCheckState(0, Qt::Checked);

    h.prompt.Clear();
    DropOn(w, w.ListViewFriends->viewport(), {alice});
    EXPECT_EQ(h.prompt.Messages(), QStringList({"0 friends added\r\nalice.PublicKey: already a friend: alice"}));

    for (const bool replace : {false, true}) {
      SCOPED_TRACE(replace ? "replaced" : "kept");
      h.prompt.Clear();
      h.prompt.confirms.push_back(replace);
      DropOn(w, w.ListViewFriends->viewport(), {bobNew});
      EXPECT_EQ(h.prompt.Texts(ScriptedPrompt::Kind::Question), QStringList({question}));
      EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"alice", "bob"}));
      EXPECT_EQ(w.ListViewFriends->topLevelItem(1)->text(kFingerprintColumn).toStdString(),
                replace ? newFingerprint : oldFingerprint);
      EXPECT_EQ(Checks(*w.ListViewFriends), QList<bool>({false, true})) << "the check marks stay";
      const QStringList warnings = h.prompt.Texts(ScriptedPrompt::Kind::Warning);
      if (replace) {
        EXPECT_TRUE(warnings.isEmpty());
      } else {
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_TRUE(warnings[0].contains(QString::fromStdString(oldFingerprint))) << warnings[0].toStdString();
        EXPECT_TRUE(warnings[0].contains(QString::fromStdString(newFingerprint))) << warnings[0].toStdString();
      }
    }
  });
  EXPECT_TRUE(h.prompt.unexpected.empty());
  const auto stored = store::LoadKeyStore(Dir(), "mango").friends;
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1], bobRow);
}

TEST_F(WindowsSend, AFriendThatFailsDoesNotStopTheOthers) {
  const auto alice = *store::ImportPublicKey(TestData("alice.PublicKey").toStdString());
  const auto bob = *store::ImportPublicKey(TestData("bob.PublicKey").toStdString());
  ASSERT_TRUE(QDir(h.Dir()).mkpath("docs"));
  h.Main().LastDocumentFileName = h.Dir() + "docs/letter.xml";
  h.Main().SetDocumentText("hello\r\n");
  Show([&](TFormSend& w) {
    Unlock(w, "mango");
    // A row as an older version could have imported it: its key encrypts nothing.
    StoreFriends(w, "mango", {alice, {"broken", "1024", "3", "XYZ"}, bob});
    EXPECT_EQ(w.ListViewFriends->topLevelItem(1)->text(kFingerprintColumn), "(not a key)");
    w.BitBtnCheckAll->click();
    w.BitBtnEncryptMessage->click();
  });
  const QStringList sent = QDir(h.Dir() + "docs").entryList({"Message-to-*"}, QDir::Files, QDir::Name);
  ASSERT_EQ(sent.size(), 2) << sent.join(' ').toStdString();
  EXPECT_TRUE(sent[0].startsWith("Message-to-alice["));
  EXPECT_TRUE(sent[1].startsWith("Message-to-bob["));
  const QStringList warnings = h.prompt.Texts(ScriptedPrompt::Kind::Warning);
  ASSERT_EQ(warnings.size(), 1) << h.prompt.Messages().join('|').toStdString();
  const QString report = warnings[0];
  EXPECT_TRUE(report.startsWith("Messages saved at folder : \r\n" + h.Dir() + "docs/\r\n")) << report.toStdString();
  for (const QString& file : sent) EXPECT_TRUE(report.contains(file)) << report.toStdString();
  EXPECT_TRUE(report.contains("Not sent to :\r\nbroken : ")) << report.toStdString();
}

// The window shows the store as each change left it on disk: a friend that another
// program added while the window was open is kept by the window's own import and
// removal, and shown with them.
TEST_F(WindowsSendAlice, EachChangeShowsAndKeepsWhatAnotherProgramWroteMeanwhile) {
  const QString alice = Copy("alice.PublicKey", "alice.PublicKey");
  Show([&](TFormSend& w) {
    Unlock(w, kAlicePassword);
    store::ChangeKeyStore(Dir(), kAlicePassword,
                          [](store::KeyStoreImage& image) { image.friends.push_back({"zoe", "1024", "3", "AB"}); });
    DropOn(w, w.ListViewFriends->viewport(), {alice});
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"bob", "carol", "zoe", "alice"}));
    w.ListViewFriends->topLevelItem(1)->setCheckState(0, Qt::Checked);
    store::ChangeKeyStore(Dir(), kAlicePassword,
                          [](store::KeyStoreImage& image) { image.friends.push_back({"yan", "1024", "3", "CD"}); });
    w.BitBtnRemove->click();
    EXPECT_EQ(Column(*w.ListViewFriends, 0), QStringList({"bob", "zoe", "alice", "yan"}));
  });
  std::vector<std::string> stored;
  for (const auto& row : store::LoadKeyStore(Dir(), kAlicePassword).friends) stored.push_back(row.nickname);
  EXPECT_EQ(stored, (std::vector<std::string>{"bob", "zoe", "alice", "yan"}));
}

// Encrypt reads the friends from the store first: a checked friend that another
// program removed meanwhile gets no message.
TEST_F(WindowsSendAlice, EncryptSendsOnlyToFriendsStillInTheStore) {
  ASSERT_TRUE(QDir(h.Dir()).mkpath("docs"));
  h.Main().LastDocumentFileName = h.Dir() + "docs/letter.xml";
  h.Main().SetDocumentText("hello\r\n");
  Show([&](TFormSend& w) {
    Unlock(w, kAlicePassword);
    w.ListViewFriends->topLevelItem(0)->setCheckState(0, Qt::Checked);  // bob
    store::ChangeKeyStore(Dir(), kAlicePassword, [](store::KeyStoreImage& image) {
      std::erase_if(image.friends, [](const store::FriendRow& r) { return r.nickname == "bob"; });
    });
    w.BitBtnEncryptMessage->click();
  });
  EXPECT_EQ(h.prompt.Messages(), QStringList({"Please select at least one friend."}));
  EXPECT_TRUE(QDir(h.Dir() + "docs").entryList({"Message-to-*"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace lockleaf::ui
