// lockleaf-cli and the texts that pass through it: document texts, passwords
// and names come back exactly, what is not UTF-8 is refused or shown as it is,
// names from files cannot forge output, and a message that did not load whole
// ends with an error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "pubkey/Random.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/PublicKeyFile.h"
#include "support/Process.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::Json;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Feeds prepared texts, passwords and key files to the lockleaf-cli executable and compares the
// bytes that come out. CliUser joins a data folder, whose store opens with "mango", to a folder
// for input files; PlainMessage and hand-written XML play the part of files from other programs,
// and Lines cuts output into lines. A test writes its input, runs commands on the shared data
// folder, then checks the output or opens the store through the library to see what was stored.
// Several tests depend on the order of their commands, since each works on the store the last one
// left.
const std::string kZoeNfc = "Zo\xC3\xAB";
// The same name as kZoeNfc in other bytes: there the last letter is U+00EB (C3 AB), here a plain e
// followed by the combining mark U+0308 (CC 88). That makes 4 bytes against 5, though both look
// alike on screen.
const std::string kZoeNfd = "Zoe\xCC\x88";

// One user's data folder with a fresh store for "mango", and a folder for the
// files given to the commands.
class CliUser {
 public:
  CliUser() { WriteFile(data_ / "settingsrsa.bin", MakeInitialKeyStore("mango")); }
  testsupport::ProcessResult Run(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--data-dir", data_.Path().string()};
    all.insert(all.end(), args.begin(), args.end());
    return testsupport::RunProcess(LOCKLEAF_CLI_PATH, all);
  }
  // A file with exactly these bytes.
  std::string File(const std::string& name, const std::string& bytes) const {
    // No line break is added, so password files spell out their own. Loops pass the same name
    // again and again, so each call has to replace the content.
    WriteFile(io_ / name, bytes);
    return (io_ / name).string();
  }
  fs::path Io() const { return io_.Path(); }
  fs::path Data() const { return data_.Path(); }

 private:
  ScratchDir data_, io_;
};

// A type 2 message file as another program may write it, with the text's bytes as given.
std::string PlainMessage(std::string_view text, std::string_view files = "None", std::string_view md5 = "None") {
  // Only the text is encoded here. A caller with an archive passes it as Base64 already, with its
  // MD5 in hex. Base64 lets the text hold bytes that XML could not carry.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Root><Message><Type>2</Type><AESPass>None</AESPass><Body>" +
         crypto::Base64Encode(text) + "</Body><Files>" + std::string(files) + "</Files><FilesMD5>" +
         std::string(md5) + "</FilesMD5></Message></Root>\n";
}

// Text after the last line break is left out: "a\nb" gives only "a". An unfinished line therefore
// shows up as a missing one.
std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(out.substr(at, end - at));
  return lines;
}

TEST(CliTexts, SaveRefusesTextThatIsNotUtf8AndConvertsOnlyWhenAsked) {
  CliUser user;
  const std::string pw = user.File("pw", "pw\n");
  // An empty stored value marks a refusal, so this table cannot hold a case that expects an empty
  // text back. Bytes 93, 94 and 80 are curly quotes and the euro sign in windows-1252 but control
  // codes in Latin-1, which is why the error can suggest the other encoding.
  const struct {
    const char* what;
    std::string bytes;
    std::vector<std::string> options;
    std::string stored;   // empty: refused
    std::string message;  // in the refusal
  } cases[] = {
      {"UTF-8 as it is", "caf\xC3\xA9\r\n", {}, "caf\xC3\xA9\r\n", ""},
      {"Latin-1 without an encoding", "caf\xE9\r\n", {}, "", "is not UTF-8 text: byte 0xE9 at offset 3"},
      {"Latin-1 named", "caf\xE9\r\n", {"--from-encoding", "latin1"}, "caf\xC3\xA9\r\n", ""},
      {"Windows-1252 named", "\x93hi\x94 \x80", {"--from-encoding", "windows-1252"},
       "\xE2\x80\x9Chi\xE2\x80\x9D \xE2\x82\xAC", ""},
      {"Windows-1252 quotes called Latin-1", "\x93hi\x94", {"--from-encoding", "latin1"}, "",
       "probably windows-1252"},
      {"UTF-8 named but broken", "caf\xE9", {"--from-encoding", "utf-8"}, "", "byte 0xE9 at offset 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = user.Io() / "m.xml";
    // The path is used by each case, so an earlier case's file would make the check for a refused
    // save fail.
    fs::remove(target);
    std::vector<std::string> args = {"save", target.string(), "--text-file", user.File("t.txt", c.bytes),
                                     "--password-file", pw};
    args.insert(args.end(), c.options.begin(), c.options.end());
    auto r = user.Run(args);
    if (c.stored.empty()) {
      EXPECT_EQ(r.status, 1);
      // Offsets count bytes from 0: in "caf\xE9" the letters take 0 to 2, so the bad byte is at 3.
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(target));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    r = user.Run({"open", target.string(), "--password-file", pw});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.stored);
    // What was stored is UTF-8 after the conversion, so open has nothing to give notice of.
    EXPECT_EQ(r.err, "");
  }
  auto r = user.Run({"save", (user.Io() / "m.xml").string(), "--text-file", user.File("t.txt", "x"),
                     "--no-password", "--from-encoding", "ebcdic"});
  // An unknown encoding name is a mistake on the command line and gives 2; a text that cannot be
  // accepted gives 1.
  EXPECT_EQ(r.status, 2);
  // A conversion asked for on a text that is UTF-8 already happens, and says so.
  r = user.Run({"save", (user.Io() / "m.xml").string(), "--text-file", user.File("t.txt", "caf\xC3\xA9"),
                "--no-password", "--from-encoding", "latin1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("was UTF-8 text already; it was converted from latin1 as asked"), std::string::npos) << r.err;
  // Each byte was read as one Latin-1 character: C3 became U+00C3, written C3 83, and A9 became
  // U+00A9, written C2 A9. The result is doubly encoded, just as the options asked.
  EXPECT_EQ(user.Run({"open", (user.Io() / "m.xml").string()}).out, "caf\xC3\x83\xC2\xA9");
}

TEST(CliTexts, OpenPrintsAStoredTextThatIsNotUtf8ByteForByteWithANotice) {
  CliUser user;
  // The backslash and the quotes show that plain output is not escaped in any way, unlike the JSON
  // form below.
  const std::string latin1 = "caf\xE9 \\ \"x\"\r\n";
  const std::string file = user.File("latin1.xml", PlainMessage(latin1));
  auto r = user.Run({"open", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, latin1);
  EXPECT_NE(r.err.find("notice: the text is not UTF-8; it is printed byte for byte as stored"), std::string::npos)
      << r.err;

  r = user.Run({"open", file, "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Json opened = Json::Parse(r.out);
  // JSON text has to be valid Unicode, so the exact bytes travel in a Base64 field of their own.
  EXPECT_EQ(crypto::Base64Decode(opened["text_base64"].Str()), latin1);
  // In the readable field the bad byte becomes U+FFFD (EF BF BD), and the characters around it
  // stay.
  EXPECT_EQ(opened["text"].Str(), "caf\xEF\xBF\xBD \\ \"x\"\r\n");
  ASSERT_EQ(opened["notices"].array.size(), 1u);

  // UTF-8 needs neither.
  r = user.Run({"open", user.File("utf8.xml", PlainMessage("caf\xC3\xA9")), "--json"});
  // For valid UTF-8 the Base64 field is left out altogether, so a reader can take its presence as
  // the sign of a text that is not UTF-8.
  EXPECT_EQ(r.out, "{\"type\": 2, \"text\": \"caf\xC3\xA9\", \"attachments\": [], \"entries\": [], \"notices\": []}\n");
}

TEST(CliTexts, JsonOutputEscapesWhatJsonMustEscape) {
  CliUser user;
  // The text with a NUL needs its length, 8, because a string built from the literal alone would
  // end at the NUL. The last entry holds a direction override and a character beyond U+FFFF, which
  // JSON may carry as it is or as a surrogate pair.
  const std::string texts[] = {"C:\\new\\table", "say \"hi\"", "\\\"", "tab\tcr\rlf\n", std::string("nul\0esc\x1B", 8),
                               "\xE2\x80\xAE\xF0\x9F\x98\x80"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const auto r = user.Run({"open", user.File("m.xml", PlainMessage(text)), "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Json::Parse(r.out)["text"].Str(), text) << r.out;
    // The first line break is also the last character, so line breaks inside a text must have been
    // escaped.
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line of JSON";
  }
}

// Sets a password in one form and types it in the other, in both directions: a message saved under
// the decomposed form, and a store set under the composed one.
TEST(CliTexts, PasswordsOpenWhateverNormalFormTheyWereTypedIn) {
  CliUser user;
  const std::string nfc = user.File("nfc", kZoeNfc + "\n");
  const std::string nfd = user.File("nfd", kZoeNfd + "\n");
  // The literal is split because a hex escape takes in all hex digits that follow: without the
  // break, the e would become part of \x9F.
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e\r\n";
  const fs::path saved = user.Io() / "m.xml";
  ASSERT_EQ(user.Run({"save", saved.string(), "--text-file", user.File("t.txt", text), "--attach",
                      user.File("notes.txt", "attached"), "--password-file", nfd}).status, 0);
  for (const auto& typed : {nfc, nfd}) {
    ScratchDir out;
    const auto r = user.Run({"open", saved.string(), "--password-file", typed, "--extract-to", out.Path().string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, text);
    // Nothing is said about the form, even when it differs from the one used for saving.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(out / "notes.txt"), "attached");
    EXPECT_EQ(testing::Snapshot(out.Path()).size(), 1u);
  }
  // The name without its mark must fail: the two forms count as equal, but accents are not
  // ignored.
  auto r = user.Run({"open", saved.string(), "--password-file", user.File("wrong", "Zoe\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("wrong password"), std::string::npos) << r.err;

  // The program password: set composed, typed decomposed; every command that
  // writes the store afterwards writes it under the form that opened it.
  const std::string mango = user.File("mango", "mango\n");
  ASSERT_EQ(user.Run({"store", "passwd", "--program-password-file", mango, "--new-password-file", nfc}).status, 0);
  r = user.Run({"store", "check", "--program-password-file", nfd});
  EXPECT_EQ(r.status, 0) << r.err;
  r = user.Run({"friends", "import", (testing::DataDir() / "bob.PublicKey").string(), "--program-password-file", nfd});
  ASSERT_EQ(r.status, 0) << r.err;
  // The second write after the change. It has to open what the import wrote, so an import that
  // stored the file under the typed form could already cause trouble here.
  r = user.Run({"store", "set-username", "carol", "--program-password-file", nfd});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto image = OpenKeyStore(user.Data(), kZoeNfc);
  ASSERT_TRUE(image.has_value()) << "the store must stay under the password as it was set";
  // The name and the friend came from separate commands; finding both shows that the later write
  // kept what the earlier one had added.
  EXPECT_EQ(image->username, "carol");
  EXPECT_EQ(image->friends.size(), 1u);
  r = user.Run({"store", "check", "--program-password-file", user.File("other", "Zoe\n")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("wrong program password"), std::string::npos);
}

TEST(CliTexts, FriendsAreFoundByNicknameInNfc) {
  CliUser user;
  const std::string mango = user.File("mango", "mango\n");
  const auto bob = ImportPublicKey(testing::DataDir() / "bob.PublicKey");
  ASSERT_TRUE(bob.has_value());
  const fs::path key = user.Io() / "zoe.PublicKey";
  // Borrows bob's key, since only the nickname matters here. It is stored decomposed, while send,
  // export and remove below ask for it composed.
  ExportPublicKey(key, kZoeNfd, bob->publicKey, bob->keyLength, bob->modulus);
  ASSERT_EQ(user.Run({"friends", "import", key.string(), "--program-password-file", mango}).status, 0);

  ScratchDir outbox;
  auto r = user.Run({"send", "--text-file", user.File("t.txt", "hi"), "--to", kZoeNfc, "--out-dir",
                     outbox.Path().string(), "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 1u);
  r = user.Run({"friends", "export", kZoeNfc, "--out-dir", outbox.Path().string(), "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  // Comes last because send and export need the friend to be there.
  r = user.Run({"friends", "remove", kZoeNfc, "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(OpenKeyStore(user.Data(), "mango")->friends.empty());
}

TEST(CliTexts, PasswordFilesLoseTheByteOrderMarkAndOneLineBreakOnly) {
  CliUser user;
  // A byte order mark (EF BB BF) is dropped once and only at the start, one line break only at the
  // end, and CR LF counts as one break. So "mango\n\n" leaves "mango\n", which is a different
  // password. Spaces belong to the password.
  const struct {
    std::string content;
    int status;  // of store check against "mango"
  } cases[] = {
      {"mango", 0},
      {"mango\n", 0},
      {"mango\r\n", 0},
      {"mango\r", 0},
      {"\xEF\xBB\xBFmango", 0},
      {"\xEF\xBB\xBFmango\r\n", 0},
      {"mango\n\n", 1},
      {"mango\r\r", 1},
      {"mango ", 1},
      {" mango", 1},
      {"\xEF\xBB\xBF\xEF\xBB\xBFmango", 1},
      {"mango\xEF\xBB\xBF", 1},
  };
  for (const auto& c : cases) {
    // Shown in hex because the contents differ mainly in bytes that cannot be seen.
    SCOPED_TRACE(testsupport::ToHex(c.content));
    const auto r = user.Run({"store", "check", "--program-password-file", user.File("pw", c.content)});
    EXPECT_EQ(r.status, c.status) << r.err;
  }
}

TEST(CliTexts, UserNamesThatCouldDeceiveAreRefusedAndChangeNothing) {
  CliUser user;
  const std::string mango = user.File("mango", "mango\n");
  // In order: a line feed, a carriage return, a terminal escape sequence, a byte that is not
  // UTF-8, the right-to-left override U+202E and the control U+009B. The last literal is split so
  // that the b is not read as a hex digit.
  const std::string refused[] = {"alice\nbob", "alice\r", "\x1B[31mred", "caf\xE9", "evil\xE2\x80\xAEtxt",
                                 "a\xC2\x9B" "b"};
  for (const auto& name : refused) {
    SCOPED_TRACE(testsupport::ToHex(name));
    const auto before = testing::Snapshot(user.Data());
    const auto r = user.Run({"store", "set-username", name, "--program-password-file", mango});
    EXPECT_EQ(r.status, 1);
    // Only the start of the message is checked, since the names are refused for different reasons.
    EXPECT_NE(r.err.find("the user name "), std::string::npos) << r.err;
    EXPECT_EQ(testing::Snapshot(user.Data()), before);
  }
  // Characters that XML has to escape, a backslash and a Hebrew letter with the right-to-left mark
  // U+200F are all allowed. That mark, unlike the override, does not reorder the letters around it
  // by force.
  const std::string name = kZoeNfc + " & <Co> \\ \xD7\xA9\xE2\x80\x8F";
  ASSERT_EQ(user.Run({"store", "set-username", name, "--program-password-file", mango}).status, 0);
  ASSERT_EQ(user.Run({"store", "generate-key", "--bits", "1024", "--program-password-file", mango}).status, 0);
  const fs::path key = user.Io() / "me.PublicKey";
  auto r = user.Run({"store", "export-key", key.string(), "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  r = user.Run({"pubkey", "show", key.string(), "--json"});
  // The name went through the store and an XML file and has to come back exactly, so the export
  // must escape & and < and the reader must undo it.
  EXPECT_EQ(Json::Parse(r.out)["nickname"].Str(), name);
}

// A key file of another program whose nickname holds what a name must not.
TEST(CliTexts, HostileNicknamesCannotForgeALineOrMoveTheTerminal) {
  CliUser user;
  const std::string mango = user.File("mango", "mango\n");
  const auto bob = ImportPublicKey(testing::DataDir() / "bob.PublicKey");
  ASSERT_TRUE(bob.has_value());
  // The references put a real line feed, a carriage return and an ESC into the nickname once the
  // XML is read. Printed raw, ESC [2J would clear a terminal's screen, and the text after the line
  // feed would look like a row of its own.
  const std::string hostile = "eve&#10;bob\t1024\tforged&#13;\xE2\x80\xAE&#27;[2J\\";
  const std::string file = user.File("eve.PublicKey", "<Root><Friend><Nickname>" + hostile +
                                                          "</Nickname><PublicKey>" + bob->publicKey +
                                                          "</PublicKey><KeyLength>" + bob->keyLength + "</KeyLength><Modulus>" +
                                                          bob->modulus + "</Modulus></Friend></Root>");
  auto r = user.Run({"friends", "import", file, "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  // Hidden characters turn into visible escapes and a real backslash is doubled, so a name that
  // merely contains the letters \n cannot be confused with one that contains a line break.
  const std::string shown = "eve\\nbob\\t1024\\tforged\\r\\u{202E}\\x1B[2J\\\\";

  r = user.Run({"friends", "list", "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto lines = Lines(r.out);
  // Printed raw, the name's line feed would have split this row in two.
  ASSERT_EQ(lines.size(), 1u) << r.out;
  // A tab ends the nickname column, which is why a tab inside a name must be escaped too.
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), shown);
  r = user.Run({"pubkey", "show", file});
  EXPECT_EQ(r.out.substr(0, r.out.find('\t')), shown);
  r = user.Run({"store", "show", "--program-password-file", mango});
  EXPECT_NE(r.out.find("  " + shown + "\t"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
  // JSON carries it exactly.
  r = user.Run({"friends", "list", "--json", "--program-password-file", mango});
  EXPECT_EQ(Json::Parse(r.out)["friends"].array[0]["nickname"].Str(),
            "eve\nbob\t1024\tforged\r\xE2\x80\xAE\x1B[2J\\");

  // Such a friend is not exported into a file XML readers reject.
  ScratchDir outbox;
  // The name is passed in its real characters, not in the escaped form, so a friend is looked up
  // by the stored nickname.
  r = user.Run({"friends", "export", "eve\nbob\t1024\tforged\r\xE2\x80\xAE\x1B[2J\\", "--out-dir",
                outbox.Path().string(), "--program-password-file", mango});
  EXPECT_EQ(r.status, 1);
  // XML 1.0 has no way to carry U+001B, not even as a reference, so the export must fail. The
  // message names the character by its code and does not print it.
  EXPECT_NE(r.err.find("U+001B"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\x1B'), std::string::npos);
  EXPECT_TRUE(fs::is_empty(outbox.Path()));

  // Another import of the same key under that name reports it escaped.
  r = user.Run({"friends", "import", file, "--program-password-file", mango});
  ASSERT_EQ(r.status, 0) << r.err;
  // One line for the count and one for the friend that is already there; a raw line feed in the
  // name would add a third.
  EXPECT_EQ(Lines(r.out).size(), 2u) << r.out;
  EXPECT_NE(r.out.find(shown), std::string::npos) << r.out;
}

TEST(CliTexts, EveryKindOfHiddenCharacterInANameIsShownEscaped) {
  CliUser user;
  const struct {
    std::string inFile, shown;
  } cases[] = {
      {"Zo\xC3\xAB", "Zo\xC3\xAB"},
      {"caf\xE9", "caf\\xE9"},                       // a raw Latin-1 byte
      {"a&#133;b", "a\\u{0085}b"},                   // C1 next line
      {"x\xC2\x9B" "31m", "x\\u{009B}31m"},          // C1 control sequence introducer
      {"&#127;del", "\\x7Fdel"},
      {"\xE2\x81\xA6" "isolated", "\\u{2066}isolated"},
      {"mark\xE2\x80\x8F", "mark\\u{200F}"},
      {"back\\slash", "back\\\\slash"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    // A short modulus is enough: show prints the row without asking that the modulus fit the
    // stated 1024 bits.
    const std::string file =
        user.File("k.PublicKey", "<Root><Friend><Nickname>" + c.inFile +
                                     "</Nickname><PublicKey>03</PublicKey><KeyLength>1024</KeyLength><Modulus>C0FFEE"
                                     "</Modulus></Friend></Root>");
    const auto r = user.Run({"pubkey", "show", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find('\t')), c.shown);
  }
}

// A friend's nickname with a CR (from a reference in its key file) goes out as it came in.
TEST(CliTexts, AFriendsCarriageReturnSurvivesExport) {
  CliUser user;
  const std::string mango = user.File("mango", "mango\n");
  const auto bob = ImportPublicKey(testing::DataDir() / "bob.PublicKey");
  ASSERT_TRUE(bob.has_value());
  const std::string file = user.File("cr.PublicKey", "<Root><Friend><Nickname>cr&#13;here</Nickname><PublicKey>" +
                                                         bob->publicKey + "</PublicKey><KeyLength>" + bob->keyLength +
                                                         "</KeyLength><Modulus>" + bob->modulus +
                                                         "</Modulus></Friend></Root>");
  ASSERT_EQ(user.Run({"friends", "import", file, "--program-password-file", mango}).status, 0);
  ScratchDir outbox;
  auto r = user.Run({"friends", "export", "cr\rhere", "--out-dir", outbox.Path().string(), "--program-password-file",
                     mango});
  ASSERT_EQ(r.status, 0) << r.err;
  // Export prints the path of the file it wrote. With at(), an empty output ends in an exception
  // and not in an undefined read.
  const auto row = ImportPublicKey(Lines(r.out).at(0));
  ASSERT_TRUE(row.has_value());
  // An XML reader turns a raw carriage return into a line feed, so the export has to write it as a
  // character reference for the name to survive.
  EXPECT_EQ(row->nickname, "cr\rhere");
}

// A zip of two "same.txt" entries whose second one's deflate data is broken:
// the archive's digest matches, its extraction fails.
constexpr std::string_view kBrokenZipHex =
    "504B03041400000008001A5E8F5DF1866C7A05000000030000000800000073616D652E747874CBCF4B0500504B030414"
    "00000008001A5E8F5D7D66C19006000000040000000800000073616D652E74787407CB2F2D0200504B01021403140000"
    "0008001A5E8F5DF1866C7A050000000300000008000000000000000000000080010000000073616D652E747874504B01"
    "0214031400000008001A5E8F5D7D66C190060000000400000008000000000000000000000080012B00000073616D652E"
    "747874504B050600000000020002006C000000570000000000";

TEST(CliTexts, OpenEndsWithAnErrorAfterTheTextWhenTheMessageDidNotLoadWhole) {
  CliUser user;
  const std::string zip = testsupport::FromHex(kBrokenZipHex);
  const fs::path zipFile = user.Io() / "broken.zip";
  WriteFile(zipFile, zip);
  // A matching digest gets the archive past the MD5 comparison, so the error that follows comes
  // from unpacking it.
  const auto digest = crypto::Md5OfFile(zipFile);
  const std::string md5 = crypto::HexLower(digest);
  std::string noFiles = PlainMessage("text");
  // Removes from "<Files>" up to "<FilesMD5>", leaving the digest element in place. The closing
  // bracket in the search text keeps it from matching "<FilesMD5>".
  noFiles.erase(noFiles.find("<Files>"), noFiles.find("<FilesMD5>") - noFiles.find("<Files>"));

  const struct {
    const char* what;
    std::string xml;
    std::string error;
  } cases[] = {
      {"no Files element", noFiles, "the element Files is missing"},
      {"an archive that fails to unpack", PlainMessage("text", crypto::Base64Encode(zip), md5),
       "The attachment archive is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir out;
    // Both formats must behave alike: the text is still printed, and the failure appears on
    // standard error and in the status.
    for (const bool json : {false, true}) {
      std::vector<std::string> args = {"open", user.File("m.xml", c.xml), "--extract-to", out.Path().string()};
      if (json) args.push_back("--json");
      const auto r = user.Run(args);
      // The text came out, but the status is 1, so a script does not take the message for
      // complete.
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
      EXPECT_NE(r.out.find("text"), std::string::npos) << "the text comes first";
    }
  }
}

}  // namespace
}  // namespace lockleaf::store
