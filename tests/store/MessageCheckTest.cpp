// Loading tells a wrong password from a text and from a damaged file, and saving
// never writes under an empty password nor in place of the old file.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>

#include "TestSupport.h"
#include "crypto/Base64.h"
#include "pubkey/Random.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
#include "store/MessageText.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"
#include "store/WorkFolder.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::AliceKeys;
using testing::WriteFile;

// Checks how loading a message sorts its failures and how saving protects the old file. Save and
// Load wrap the store calls with fixed test keys, and tests damage the written XML between the
// two. The outcome should be a wrong password, a damaged body, or a text that opens with a flag
// for bad UTF-8 or a damaged archive. Snapshots of the document and temp folders show that a
// refused call left nothing behind. The decoding rules of the body are also tested directly,
// without a file.
const std::string kText = "Grüße aus Köln\r\n\r\nZeile 3 — ✓\r\n";


void Save(const fs::path& file, int type, std::string_view text, std::string_view password,
          const std::vector<fs::path>& attachments = {}) {
  ScratchDir temp;
  pubkey::OsRandom random;
  // Declared after the scratch folder and before the archive, so destruction runs the other way:
  // archive, work folder, scratch folder.
  const WorkFolder work(temp.Path());
  const auto archive = ZipAttachments(attachments, work);
  // An empty attachment list gives no archive, and the null pointer passes that on to the save.
  // The password and the recipient's key row are both supplied, whatever the type.
  SaveMessageFile(file, type, text, archive ? &*archive : nullptr, MessageSecrets{password, &AliceKeys().row}, random);
}

LoadedMessage Load(const fs::path& file, const fs::path& temp, std::string_view password) {
  return LoadMessageFile(file, temp, LoadOptions{password, &AliceKeys().own, false});
}

// A pattern that is not found fails the test and returns the text unchanged. Calling replace with
// npos would throw instead and hide which pattern was missing.
std::string Replaced(std::string s, const std::string& from, const std::string& to) {
  const auto at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

struct Attachments {
  ScratchDir dir;
  std::vector<fs::path> paths;
  Attachments() {
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 gen(3);
    std::string bytes(5000, '\0');
    for (auto& c : bytes) c = char(gen());
    WriteFile(dir / "photo.bin", bytes);
    WriteFile(dir / "notes.txt", "notes\r\n");
    paths = {dir / "photo.bin", dir / "notes.txt"};
  }
};

TEST(MessageCheck, WrongPasswordIsReportedAndNothingIsUnpacked) {
  Attachments files;
  struct Case {
    const char* what;
    std::string text;
    bool withFiles;
    std::string wrong;
  };
  // The wrong passwords include near misses: a trailing blank, a different first letter case and
  // an empty one. None may be trimmed or folded into a match.
  const std::vector<Case> cases = {
      {"text and attachments", kText, true, "wrong"},
      {"four characters", "abcd", false, "right "},
      {"one line", "Meet at noon.\r\n", false, ""},
      {"long text", std::string(3000, 'x'), true, "Right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir docs, temp;
    const fs::path file = docs / "message.xml";
    Save(file, kTypePassword, c.text, "right", c.withFiles ? files.paths : std::vector<fs::path>{});
    // With a file already present, the snapshot shows both that nothing was added and that earlier
    // extractions were not cleared.
    WriteFile(temp / "earlier.txt", "extracted before");
    const auto before = testing::Snapshot(temp.Path());
    try {
      Load(file, temp.Path(), c.wrong);
      ADD_FAILURE() << "a wrong password opened the message";
    } catch (const WrongPasswordError& e) {
      EXPECT_STREQ(e.what(), "Wrong password");
    }
    EXPECT_EQ(testing::Snapshot(temp.Path()), before);
    // The failed attempt must leave the message itself usable. This comes after the snapshot
    // comparison because a load that succeeds unpacks attachments into the same folder.
    EXPECT_EQ(Load(file, temp.Path(), "right").text, c.text);
  }
}

// Random wrong passwords on texts of 4 characters and more: none may open.
TEST(MessageCheck, ThousandsOfRandomWrongPasswordsOpenNothing) {
  std::mt19937 gen(20261219);
  auto randomText = [&](std::size_t n, std::string_view alphabet) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += alphabet[gen() % alphabet.size()];
    return s;
  };
  const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,\r\n";
  // Six lengths with 3000 tries each make 18000 attempts. Short texts are the hard case, as they
  // give a check on the decrypted content little to go by.
  for (std::size_t length : {4, 5, 6, 8, 16, 64}) {
    SCOPED_TRACE(length);
    ScratchDir docs, temp;
    const fs::path file = docs / "message.xml";
    Save(file, kTypePassword, randomText(length, letters), "the right one");
    int opened = 0;
    for (int trial = 0; trial < 3000; ++trial) {
      try {
        // The guess has 1 to 20 characters. Only WrongPasswordError is caught, so a guess reported
        // as damage ends the test as a failure.
        Load(file, temp.Path(), randomText(1 + gen() % 20, letters));
        ++opened;
      } catch (const WrongPasswordError&) {
      }
    }
    EXPECT_EQ(opened, 0);
  }
}

TEST(MessageCheck, TextThatIsNotUtf8IsFlaggedAndKeptRaw) {
  struct Case {
    int type;
    std::string text;
    bool notUtf8;
  };
  // C0 AF is an overlong form of the slash, ED A0 80 encodes the surrogate U+D800, and E2 82 lacks
  // the last byte of a three-byte sequence. F0 9F 98 80 is a valid four-byte character, so it must
  // not be flagged.
  const Case cases[] = {
      {kTypePassword, "caf\xE9 cr\xE8me\r\n", true},    // Windows-1252
      {kTypePlain, "caf\xE9\r\n", true},
      {kTypeSent, "\xC0\xAF overlong", true},
      {kTypePassword, "\xED\xA0\x80 surrogate", true},
      {kTypePassword, "cut \xE2\x82", true},
      {kTypePassword, kText, false},
      {kTypePlain, "\xF0\x9F\x98\x80", false},
      {kTypePassword, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.text));
    ScratchDir docs, temp;
    Save(docs / "m.xml", c.type, c.text, "pw");
    const auto m = Load(docs / "m.xml", temp.Path(), "pw");
    EXPECT_TRUE(m.loaded);
    // The flag is only a hint for the caller: the bytes come back as they were saved, with no
    // replacement characters.
    EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.textNotUtf8, c.notUtf8);
  }
}

TEST(MessageCheck, DamagedArchiveUnderTheRightPasswordKeepsTheTextAndUnpacksNothing) {
  Attachments files;
  for (int type : {kTypePassword, kTypeSent, kTypePlain}) {
    SCOPED_TRACE(type);
    ScratchDir docs, temp;
    const fs::path file = docs / "message.xml";
    Save(file, type, kText, "right", files.paths);
    std::string xml = ReadFile(file);
    // One character in the middle of Files, still Base64.
    const std::size_t at = xml.find("<Files>") + 7 + testing::ElementText(xml, "Files").size() / 2;
    // Swapping A and B always changes the character yet stays within the alphabet and keeps the
    // length, so the XML and the Base64 remain readable and only the content of the archive is
    // wrong.
    xml[at] = xml[at] == 'A' ? 'B' : 'A';
    WriteFile(file, xml);
    const auto m = Load(file, temp.Path(), "right");
    EXPECT_EQ(m.text, kText);
    EXPECT_FALSE(m.textNotUtf8);
    EXPECT_TRUE(m.hasArchive);
    EXPECT_TRUE(m.archiveDamaged);
    EXPECT_FALSE(m.archiveOk);
    EXPECT_EQ(m.notices, std::vector<std::string>{std::string(kAttachmentCorrupted)});
    EXPECT_TRUE(m.attachments.empty());
    EXPECT_TRUE(fs::is_empty(temp.Path()));
  }
  ScratchDir docs, temp;
  Save(docs / "m.xml", kTypePassword, kText, "right", files.paths);
  // The same set without the change, to show that the flag comes from the damage.
  EXPECT_FALSE(Load(docs / "m.xml", temp.Path(), "right").archiveDamaged);
}

// A body that cannot be read whatever the password is damage; under a typed
// password it cannot be told from a wrong one.
TEST(MessageCheck, UnreadableBodyOfEachTypeIsReportedAsItsKind) {
  enum class Expect { kDamaged, kWrongPassword, kText };
  struct Case {
    const char* what;
    int type;
    std::string from, to;
    Expect expect;
  };
  // Type 2 stores the text as bare Base64, so the body can be found in the file by encoding the
  // text again. The 38 bytes of kText give 52 characters, and dropping one leaves 51, which is no
  // multiple of 4.
  const std::string b64 = crypto::Base64Encode(kText);
  const std::vector<Case> cases = {
      {"type 2, a character outside the alphabet", kTypePlain, b64, b64.substr(0, 8) + "!" + b64.substr(9),
       Expect::kDamaged},
      {"type 2, padding in the middle", kTypePlain, b64, "QQ==" + b64, Expect::kDamaged},
      {"type 2, cut short", kTypePlain, b64, b64.substr(0, b64.size() - 1), Expect::kDamaged},
      {"type 2, re-wrapped and indented", kTypePlain, b64,
       "\n      " + b64.substr(0, 20) + "\r\n\t  " + b64.substr(20) + "\n    ", Expect::kText},
      {"type 0, a changed character", kTypeSent, "", "", Expect::kDamaged},
      {"type 1, a changed character", kTypePassword, "", "", Expect::kWrongPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir docs, temp;
    const fs::path file = docs / "message.xml";
    Save(file, c.type, kText, "pw");
    std::string xml = ReadFile(file);
    // An empty pattern marks the encrypted types. Their body cannot be predicted here, so it is
    // read from the file and one character is swapped.
    if (c.from.empty()) {
      const std::string body = testing::ElementText(xml, "Body");
      std::string changed = body;
      changed[4] = changed[4] == 'A' ? 'B' : 'A';
      xml = Replaced(xml, body, changed);
    } else {
      xml = Replaced(xml, c.from, c.to);
    }
    WriteFile(file, xml);
    switch (c.expect) {
      case Expect::kDamaged:
        // Separate handlers keep the two errors apart: a type 2 or type 0 body involves no typed
        // password, so blaming one would mislead the user.
        try {
          Load(file, temp.Path(), "pw");
          ADD_FAILURE() << "the damaged body opened";
        } catch (const WrongPasswordError&) {
          ADD_FAILURE() << "damage reported as a wrong password";
        } catch (const DamagedMessageError&) {
        }
        break;
      case Expect::kWrongPassword:
        EXPECT_THROW(Load(file, temp.Path(), "pw"), WrongPasswordError);
        break;
      case Expect::kText:
        EXPECT_EQ(Load(file, temp.Path(), "pw").text, kText);
        break;
    }
    EXPECT_TRUE(fs::is_empty(temp.Path()));
  }
}

TEST(MessageCheck, BodyDecodingRules) {
  struct Case {
    std::string body;
    BodyLayout layout;
    std::optional<std::string> text;
  };
  // A single blank stands for an empty text, while an empty body is unreadable and gives no value.
  // With kLineBreaks only line ends may interrupt the Base64; kXmlBlanks also allows spaces and
  // tabs. QUJD decodes to ABC in each accepted split.
  const Case cases[] = {
      {" ", BodyLayout::kLineBreaks, ""},
      {"QUJD", BodyLayout::kLineBreaks, "ABC"},
      {"QU\r\nJD", BodyLayout::kLineBreaks, "ABC"},
      {"", BodyLayout::kLineBreaks, std::nullopt},
      {"\r\n", BodyLayout::kLineBreaks, std::nullopt},  // an empty text is always the blank
      {"  ", BodyLayout::kLineBreaks, std::nullopt},
      {"QU JD", BodyLayout::kLineBreaks, std::nullopt},
      {" ", BodyLayout::kXmlBlanks, ""},
      {"\n  QU\tJD \n", BodyLayout::kXmlBlanks, "ABC"},
      {"QU#JD", BodyLayout::kXmlBlanks, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.body));
    EXPECT_EQ(DecodeBodyText(c.body, c.layout), c.text);
  }
}

TEST(MessageCheck, EmptyMessagePasswordIsNeverWritten) {
  for (bool oldFile : {false, true}) {
    SCOPED_TRACE(oldFile ? "over an old file" : "new file");
    ScratchDir docs;
    const fs::path file = docs / "message.xml";
    if (oldFile) WriteFile(file, "old bytes");
    const auto before = testing::Snapshot(docs.Path());
    pubkey::OsRandom random;
    try {
      SaveMessageFile(file, kTypePassword, kText, nullptr, MessageSecrets{"", nullptr}, random);
      ADD_FAILURE() << "saved under an empty password";
    } catch (const StoreError& e) {
      // The wording is checked because StoreError also reports other failures, which would let the
      // test pass for the wrong reason.
      EXPECT_NE(std::string(e.what()).find("empty message password"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::Snapshot(docs.Path()), before);
  }
}

TEST(MessageCheck, PreformattedSaveReplacesTheFileOnlyWhenItReadsBack) {
  const std::string xml = "<?xml version=\"1.0\"?>\r\n<Root>\xC3\xA9</Root>\r\n";
  ScratchDir docs;
  const fs::path file = docs / "raw.xml";
  WriteFile(file, "old message");
  // A second name of the old file sees whether it was rewritten in place.
  fs::create_hard_link(file, docs / "link.xml");
  SavePreformattedMessageFile(file, xml);
  EXPECT_EQ(ReadFile(file), xml);
  // The link still shows the old text because the save put a new file under the name. Writing in
  // place would have changed both names.
  EXPECT_EQ(ReadFile(docs / "link.xml"), "old message");

  struct Case {
    const char* what;
    std::function<void(std::string&)> fault;
  };
  // A flipped bit keeps the length, so comparing sizes alone would miss it. The other two cover a
  // longer and a shorter file.
  const Case faults[] = {
      {"a byte changed", [](std::string& b) { b[b.size() / 2] ^= 0x20; }},
      {"a byte more", [](std::string& b) { b += '\n'; }},
      {"cut short", [](std::string& b) { b.pop_back(); }},
  };
  for (const Case& c : faults) {
    SCOPED_TRACE(c.what);
    const auto before = testing::Snapshot(docs.Path());
    SaveSeams seams;
    // The hook alters the bytes on their way to the disk, so only reading the file back can reveal
    // the difference.
    seams.beforeWrite = [&](std::uint64_t, std::string& bytes) { c.fault(bytes); };
    EXPECT_THROW(SavePreformattedMessageFile(file, "<Root>new</Root>\r\n", seams), StoreError);
    EXPECT_EQ(testing::Snapshot(docs.Path()), before);
  }
  // Empty content is allowed here, since the text is written as given and not checked for being a
  // message.
  SavePreformattedMessageFile(file, "");
  EXPECT_EQ(ReadFile(file), "");
}

}  // namespace
}  // namespace lockleaf::store
