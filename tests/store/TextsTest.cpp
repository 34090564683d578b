// Texts, passwords and names at the store layer: what is UTF-8, the legacy
// encodings, the forms of a password, the rules for user names, file names
// made from nicknames, key files that every XML reader accepts and that give
// their texts back byte for byte, and which password opens a message.
#include <expat.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "pubkey/Random.h"
#include "store/FileNames.h"
#include "store/MessageFile.h"
#include "store/NameRules.h"
#include "store/PasswordForms.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"
#include "store/Utf8Text.h"
#include "store/WorkFolder.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// "Zoë" composed (one code point for ë) and decomposed (e and U+0308).
const std::string kZoeNfc = "Zo\xC3\xAB";
const std::string kZoeNfd = "Zoe\xCC\x88";

// True when a conforming XML parser (expat) accepts the whole document.
bool ConformingXmlAccepts(const std::string& xml) {
  // The null encoding leaves the choice to the document itself, and the final 1 tells expat that
  // no more text follows, so an element left open at the end counts as an error too.
  XML_Parser parser = XML_ParserCreate(nullptr);
  const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// The cases sit on both sides of each border. F4 8F BF BF is U+10FFFF and passes, F4 90 80 80
// would be U+110000 and fails. C0 AF and E0 80 AF both spell the slash 2F in more bytes than it
// needs, and ED A0 80 would be U+D800.
TEST(Utf8Text, TellsWellFormedUtf8FromEverythingElse) {
  const struct {
    const char* what;
    // A std::string rather than a char pointer, because the NUL case needs its explicit length of
    // 3: read as a C string it would end after the a.
    std::string bytes;
    bool valid;
  } cases[] = {
      {"empty", "", true},
      {"ASCII with a NUL", std::string("a\0b", 3), true},
      {"two-byte", "caf\xC3\xA9", true},
      {"three-byte", "\xE2\x82\xAC", true},
      {"four-byte", "\xF0\x9F\x98\x80", true},
      {"highest code point", "\xF4\x8F\xBF\xBF", true},
      {"Latin-1 byte", "caf\xE9", false},
      {"lone continuation byte", "\x80", false},
      {"sequence cut short", "ab\xE2\x82", false},
      {"overlong slash", "\xC0\xAF", false},
      {"overlong three-byte", "\xE0\x80\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false},
      {"byte FF", "\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.what;
}

// The two encodings differ only for bytes 80 to 9F, so E9 gives C3 A9 in both columns, while 80
// gives U+20AC in one and U+0080 in the other.
TEST(Utf8Text, ReadsWindows1252AndLatin1) {
  const struct {
    std::string bytes, windows1252, latin1;
  } cases[] = {
      {"plain", "plain", "plain"},
      {"caf\xE9", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"\x80 5", "\xE2\x82\xAC 5", "\xC2\x80 5"},                               // euro sign / C1 control
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D", "\xC2\x93quoted\xC2\x94"},
      {"\x9F\xFF", "\xC5\xB8\xC3\xBF", "\xC2\x9F\xC3\xBF"},                     // Ÿ ÿ
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",      // unassigned: kept as C1
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.windows1252) << c.bytes;
    EXPECT_EQ(Latin1ToUtf8(c.bytes), c.latin1) << c.bytes;
    // Checks the table as well: an expected string that is itself broken UTF-8 would fail here
    // even if the conversion agreed with it.
    EXPECT_TRUE(IsValidUtf8(Windows1252ToUtf8(c.bytes)));
  }
}

// The order is part of the contract: the typed form, then the composed one, then the decomposed
// one, each left out if it is already in the list. The mixed case differs from both normal forms
// and so yields three entries, composed Zoë yields two, and ASCII yields one.
TEST(PasswordForms, TypedFormFirstThenTheOtherNormalFormsOnce) {
  const std::string mixed = "e\xCC\x88\xC3\xAB";  // ë decomposed, then ë composed
  // Some literals below are split in two because a hex escape swallows each hex digit after it:
  // the letter e right after \x88 would become part of the escape.
  const struct {
    const char* what;
    std::string typed;
    std::vector<std::string> forms;
  } cases[] = {
      {"ASCII", "mango", {"mango"}},
      {"composed", kZoeNfc, {kZoeNfc, kZoeNfd}},
      {"decomposed", kZoeNfd, {kZoeNfd, kZoeNfc}},
      {"mixed", mixed, {mixed, "\xC3\xAB\xC3\xAB", "e\xCC\x88" "e\xCC\x88"}},
      {"Hangul syllable and its jamo", "\xED\x95\x9C", {"\xED\x95\x9C", "\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB"}},
      {"not UTF-8: no other form", "caf\xE9", {"caf\xE9"}},
      {"empty", "", {""}},
  };
  // The list holds the typed form even for bytes that are not UTF-8 and for an empty password, so
  // a caller can use the first candidate without looking at the size.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> got;
    for (const auto& f : PasswordCandidates(c.typed)) got.emplace_back(f.View());
    EXPECT_EQ(got, c.forms);
  }
}

// The rule works on code points, not bytes: C2 85 is reported as U+0085. The direction mark U+200F
// is accepted in a user name, although file names leave it out; only the override and the isolate
// are refused here.
TEST(NameRules, UserNamesWithControlsOrReorderingOrBrokenBytesAreRefused) {
  const struct {
    const char* what;
    std::string name;
    std::string problem;  // empty: accepted
  } cases[] = {
      {"plain", "alice", ""},
      {"accents and blanks", "Zo\xC3\xAB M\xC3\xBCller", ""},
      {"right-to-left with a direction mark", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D\xE2\x80\x8F", ""},
      {"line feed", "alice\nbob", "holds the control character U+000A"},
      {"carriage return", "alice\r", "holds the control character U+000D"},
      {"tab", "a\tb", "holds the control character U+0009"},
      {"terminal escape", "\x1B[31mred", "holds the control character U+001B"},
      {"DEL", "a\x7F", "holds the control character U+007F"},
      {"C1 next line", "a\xC2\x85" "b", "holds the control character U+0085"},
      {"right-to-left override", "evil\xE2\x80\xAEtxt.exe", "holds the bidirectional control U+202E"},
      {"first strong isolate", "a\xE2\x81\xA8" "b", "holds the bidirectional control U+2068"},
      {"Latin-1 byte", "caf\xE9", "is not UTF-8 text"},
  };
  for (const auto& c : cases) EXPECT_EQ(UserNameProblem(c.name), c.problem) << c.what;
}

TEST(NameRules, NicknamesMatchInEitherNormalForm) {
  EXPECT_TRUE(SameNickname(kZoeNfc, kZoeNfd));
  EXPECT_TRUE(SameNickname(kZoeNfd, kZoeNfc));
  // Only the normal form is evened out. The accent itself still counts, so a plain e does not
  // match ë.
  EXPECT_FALSE(SameNickname("Zoe", kZoeNfc));
  EXPECT_FALSE(SameNickname("zo\xC3\xAB", kZoeNfc)) << "case still counts";
}

// Characters meet one of three fates: direction and C1 controls vanish, a line feed or a byte that
// is not UTF-8 becomes an underscore, and the rest stays. In the c1 case U+009B and U+0085 drop
// out, which joins the pieces to c131mend.
TEST(FileNamesFromNicknames, LeaveOutBidirectionalAndC1Controls) {
  const struct {
    std::string nickname, fileName;
  } cases[] = {
      {"evil\xE2\x80\xAEgpj.exe", "evilgpj.exe"},
      {"\xE2\x80\xAA" "a\xE2\x80\xAB" "b\xE2\x80\xAC" "c\xE2\x80\xAD" "d", "abcd"},
      {"a\xE2\x81\xA6" "b\xE2\x81\xA7" "c\xE2\x81\xA8" "d\xE2\x81\xA9", "abcd"},
      {"x\xE2\x80\x8Ey\xE2\x80\x8Fz", "xyz"},
      {"c1\xC2\x9B" "31m\xC2\x85" "end", "c131mend"},
      {kZoeNfc, kZoeNfc},
      {"caf\xE9", "caf_"},
      {"a\nb", "a_b"},
  };
  const auto when = std::chrono::system_clock::now();
  for (const auto& c : cases) {
    EXPECT_EQ(SafeFileName(c.nickname), c.fileName) << c.nickname;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // What follows the bracket is left open, which is why the current time will do.
    EXPECT_EQ(SentMessagePath("out", c.nickname, when).filename().string().rfind("Message-to-" + c.fileName + "[", 0),
              0u);
    EXPECT_EQ(ExportedKeyPath("out", c.nickname, when).filename().string().rfind(c.fileName + "[", 0), 0u);
  }
}

// Line ends are the hard part: an XML reader turns a raw CR or CRLF into a single LF, so these
// nicknames come back intact only if the writer escapes the CR. A raw ]]> is not allowed in
// element text either.
TEST(PublicKeyFileTexts, EveryNicknameComesBackByteForByteFromAFileEveryReaderAccepts) {
  const std::string nicknames[] = {
      "alice", kZoeNfc, kZoeNfd, "a & b <c> \"d\" 'e'", "tab\there", "two\nlines", "cr\rhere",
      "crlf\r\nhere", "  blanks around  ", "\xF0\x9F\x98\x80 emoji", "]]> end",
  };
  ScratchDir dir;
  for (const auto& nickname : nicknames) {
    SCOPED_TRACE(nickname);
    const fs::path file = dir / "k.PublicKey";
    ExportPublicKey(file, nickname, "010001", "1024", "C0FFEE");
    // Expat judges the file independently of ImportPublicKey, so a slip that the project's writer
    // and reader share still shows up.
    EXPECT_TRUE(ConformingXmlAccepts(ReadFile(file))) << ReadFile(file);
    const auto row = ImportPublicKey(file);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->nickname, nickname);
    EXPECT_EQ(row->publicKey, "010001");
  }
}

// U+FFFE is the telling case: EF BF BE is well-formed UTF-8, yet XML does not allow the character,
// so a UTF-8 check alone would let it through.
TEST(PublicKeyFileTexts, TextsNoXmlReaderAcceptsAreRefusedAndNothingIsWritten) {
  const struct {
    const char* what;
    std::string nickname;
  } cases[] = {
      {"terminal escape", "\x1B[2Jbob"},
      {"bell", "bob\x07"},
      {"NUL", std::string("bo\0b", 4)},
      {"Latin-1 byte", "caf\xE9"},
      {"U+FFFE", "bob\xEF\xBF\xBE"},
  };
  ScratchDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / "k.PublicKey";
    EXPECT_THROW(ExportPublicKey(file, c.nickname, "010001", "1024", "C0FFEE"), StoreError);
    // Each export in this test is refused, so a file at this path could only come from a failed
    // one.
    EXPECT_FALSE(fs::exists(file));
  }
  // Here the nickname is fine and the escape character sits in the key text, so the refusal has to
  // cover more than the nickname. The literal is split to keep the zeros out of the hex escape.
  EXPECT_THROW(ExportPublicKey(dir / "k.PublicKey", "bob", "01\x1B" "0001", "1024", "C0FFEE"), StoreError);
}

// A type 1 message saved under one form of a password: the typed other form
// is a wrong password, the next candidate opens it.
TEST(PasswordForms, TheNextCandidateOpensWhatTheTypedFormDoesNot) {
  ScratchDir dir;
  pubkey::OsRandom random;
  const struct {
    const char* what;
    std::string text;
  } texts[] = {{"one letter", "x"}, {"a line", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln\r\n"}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.what);
    const fs::path file = dir / "m.xml";
    // The file is locked with the decomposed form while the candidates are built from the composed
    // one. So forms[0] is the composed spelling that must fail, and forms[1] the decomposed one
    // that must open it.
    SaveMessageFile(file, kTypePassword, t.text, nullptr, MessageSecrets{kZoeNfd, nullptr}, random);
    const auto forms = PasswordCandidates(kZoeNfc);
    ASSERT_EQ(forms.size(), 2u);
    ScratchDir temp;
    // The wrong form has to raise this very error even when the text is a single letter, since a
    // caller relies on it to go on to the next candidate.
    EXPECT_THROW(LoadMessageFile(file, temp.Path(), LoadOptions{forms[0]}), WrongPasswordError);
    EXPECT_EQ(LoadMessageFile(file, temp.Path(), LoadOptions{forms[1]}).text, t.text);
  }
}

}  // namespace
}  // namespace lockleaf::store
