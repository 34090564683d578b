// Message files: round trips of the three types, the stored form, tolerant
// reading, the archive's entries, unsafe archives and every bad input.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "LockleafConfig.h"
#include "TestSupport.h"
#include "crypto/Base64.h"
#include "crypto/Crypt.h"
#include "pubkey/Random.h"
#include "store/KeyStore.h"
#include "store/MessageFile.h"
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

// Tests message files from writing to unpacking. Save zips the attachments into a work folder and
// writes the XML, Load reads it back with the matching test keys, and the tests inspect the
// elements in between. Helpers build messages and ZIP archives by hand for input the writer does
// not produce. Errors before the text is decrypted must throw and change nothing, while later ones
// are returned beside the text. The end covers random passwords, the listing of the temp folder
// and plain file reads and writes.
const std::string kText = "Grüße aus Köln\r\n\r\nZeile 3 — ✓\r\n";


struct Written {
  ScratchDir dir;
  // The path is built from dir, so dir has to be declared first.
  fs::path file = dir / "message.xml";
};

void Save(const fs::path& file, int type, std::string_view text, const std::vector<fs::path>& attachments,
          std::string_view password = "pw") {
  ScratchDir temp;
  pubkey::OsRandom random;
  {
    // The inner block ends the life of the archive and the work folder before the scratch folder
    // is checked. One level out, the lock file would still be there and the check would fail.
    const WorkFolder work(temp.Path());
    const auto archive = ZipAttachments(attachments, work);
    const auto notices = SaveMessageFile(file, type, text, archive ? &*archive : nullptr,
                                         MessageSecrets{password, &AliceKeys().row}, random);
    EXPECT_TRUE(notices.empty());
  }
  EXPECT_TRUE(fs::is_empty(temp.Path())) << "work files left behind";
}

// The whole content of an unnamed work file.
std::string ReadWorkFile(const WorkFile& file) {
  // The buffer has the full size from the start, and the comparison below turns a short read into
  // a failure rather than a tail of zero bytes.
  std::string bytes(file.Size(), '\0');
  EXPECT_EQ(file.ReadAt(0, {bytes.data(), bytes.size()}), bytes.size());
  return bytes;
}

// The list must not be empty: ZipAttachments returns no archive for an empty one, and the result
// is dereferenced without a test.
std::string ZipOf(const std::vector<fs::path>& files) {
  ScratchDir scratch;
  const WorkFolder work(scratch.Path());
  return ReadWorkFile(*ZipAttachments(files, work));
}

LoadedMessage Load(const fs::path& file, const fs::path& temp, std::string_view password = "pw") {
  return LoadMessageFile(file, temp, LoadOptions{password, &AliceKeys().own, true});
}

// Attachments of several kinds: same name twice, a non-ASCII name, random bytes.
struct AttachmentSet {
  ScratchDir dir;
  std::vector<fs::path> paths;
  std::vector<std::string> contents;
  AttachmentSet() {
    // The fixed seed makes the bytes, and with them the choice between storing and deflating, the
    // same in each run.
    std::mt19937 gen(7);
    std::string random(200000, '\0');
    for (auto& c : random) c = static_cast<char>(gen());
    std::string text;
    for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i) + " of a plain text file\r\n";
    // Tests rely on this order: 0 and 1 share a file name, 2 is long repetitive text that
    // compresses well, and 3 is random and does not.
    Add("a/report.txt", "first report\r\n");
    Add("b/report.txt", "second report\r\n");
    Add("Zoë résumé.txt", text);
    Add("photo.bin", random);
  }
  // Paths and contents grow together, so one index serves both. The parent folders are created
  // because two files of one name need different folders.
  void Add(const std::string& rel, const std::string& content) {
    const fs::path p = dir / rel;
    fs::create_directories(p.parent_path());
    WriteFile(p, content);
    paths.push_back(p);
    contents.push_back(content);
  }
};

TEST(MessageFile, EveryTypeRoundTripsTextAndAttachments) {
  AttachmentSet set;
  for (int type : {kTypeSent, kTypePassword, kTypePlain}) {
    for (const std::string& text : {kText, std::string()}) {
      for (bool withFiles : {false, true}) {
        SCOPED_TRACE("type " + std::to_string(type) + (text.empty() ? " empty" : " text") +
                     (withFiles ? " files" : ""));
        Written w;
        Save(w.file, type, text, withFiles ? set.paths : std::vector<fs::path>{});
        const std::string xml = ReadFile(w.file);
        EXPECT_EQ(testing::ElementText(xml, "Type"), std::to_string(type));
        if (type == kTypePlain) {
          // An empty text is stored as one blank, which keeps it apart from a body that is missing
          // its content.
          EXPECT_EQ(testing::ElementText(xml, "Body"), text.empty() ? " " : crypto::Base64Encode(text));
        }
        if (type == kTypeSent) {
          // The password is encrypted to a 256-byte RSA block. Base64 turns 3 bytes into 4
          // characters, so 86 groups are needed, and 86 times 4 is 344.
          EXPECT_EQ(testing::ElementText(xml, "AESPass").size(), 344u);
        } else {
          EXPECT_EQ(testing::ElementText(xml, "AESPass"), "None");
        }
        if (!withFiles) {
          // Without attachments both elements are still written, with the word None as a marker.
          EXPECT_EQ(testing::ElementText(xml, "Files"), "None");
          EXPECT_EQ(testing::ElementText(xml, "FilesMD5"), "None");
        }

        ScratchDir temp;
        const auto m = Load(w.file, temp.Path());
        EXPECT_TRUE(m.loaded);
        EXPECT_EQ(m.type, type);
        EXPECT_EQ(m.text, text);
        EXPECT_TRUE(m.notices.empty());
        if (!withFiles) {
          EXPECT_FALSE(m.hasArchive);
          EXPECT_TRUE(fs::is_empty(temp.Path()));
          // Nothing was unpacked in this case, so the checks of the attachments do not apply.
          continue;
        }
        EXPECT_TRUE(m.archiveOk);
        ASSERT_EQ(m.attachments.size(), set.paths.size());
        for (size_t i = 0; i < set.paths.size(); ++i) {
          // Only the file name is kept, not the folder it came from, which is how two entries can
          // share a name.
          EXPECT_EQ(m.attachments[i].name, set.paths[i].filename().string());
          EXPECT_EQ(m.attachments[i].sha256, testing::Sha256Hex(set.contents[i]));
          EXPECT_EQ(ReadFile(m.attachments[i].path), set.contents[i]);
        }
        // Two entries of one name: both are kept, the second under a numbered name.
        EXPECT_EQ(m.attachments[1].path, temp / "report (2).txt");
        EXPECT_EQ(ReadFile(temp / "report.txt"), set.contents[0]);
        EXPECT_EQ(ReadFile(temp / "Zoë résumé.txt"), set.contents[2]);
        // Four files for four entries shows that the second report did not overwrite the first.
        EXPECT_EQ(ListTempFolder(temp.Path()).size(), 4u);
      }
    }
  }
}

// Reads the local file headers of a ZIP: (name, general purpose flags, method).
struct LocalHeader {
  std::string name;
  unsigned flags, method;
};
// Finds entries by searching for the local header signature instead of reading the central
// directory. Compressed or stored data may contain the same four bytes, so the result can hold
// extra entries after the real ones.
std::vector<LocalHeader> LocalHeaders(const std::string& zip) {
  // ZIP numbers are little-endian: the bytes 08 00 give 8. The cast to uint8_t comes first because
  // a negative char would otherwise spread its sign into the upper bits.
  auto u16 = [&](size_t at) { return unsigned(uint8_t(zip[at])) | unsigned(uint8_t(zip[at + 1])) << 8; };
  std::vector<LocalHeader> out;
  for (size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
    const unsigned nameLength = u16(at + 26);
    // Counted from the signature, the flags are at offset 6, the method at 8, the name length at
    // 26 and the name itself at 30.
    out.push_back({zip.substr(at + 30, nameLength), u16(at + 6), u16(at + 8)});
  }
  return out;
}

TEST(MessageFile, ArchiveNamesEntriesByFileNameWithUtf8FlagAndStoresWhatDoesNotCompress) {
  AttachmentSet set;
  ScratchDir temp;
  const WorkFolder work(temp.Path());
  const auto headers = LocalHeaders(ZipOf(set.paths));
  ASSERT_GE(headers.size(), 4u);  // the random entry may contain the signature by chance
  EXPECT_EQ(headers[0].name, "report.txt");
  EXPECT_EQ(headers[1].name, "report.txt");
  EXPECT_EQ(headers[2].name, "Zoë résumé.txt");
  // Bit 11 of the general purpose flags says that the name is UTF-8. Without it a reader may take
  // the bytes for another code page and garble the name.
  EXPECT_TRUE(headers[2].flags & 0x0800u) << "non-ASCII name without the UTF-8 flag";
  EXPECT_EQ(headers[2].method, 8u) << "text is deflated";
  EXPECT_EQ(headers[3].name, "photo.bin");
  // Method 0 is stored and 8 is deflated. Random bytes would only grow when deflated.
  EXPECT_EQ(headers[3].method, 0u) << "random bytes are stored";

  // An empty list gives no archive; an unreadable attachment is an error. The
  // archive is never a named file: the work folder holds only its lock.
  EXPECT_FALSE(ZipAttachments({}, work).has_value());
  std::vector<fs::path> broken = set.paths;
  // The missing file comes last, so the error has to surface even after four files were added
  // without trouble.
  broken.push_back(set.dir / "missing.txt");
  EXPECT_THROW(ZipAttachments(broken, work), StoreError);
  // The archive is held while the folder is listed. Had it been released already, the listing
  // would prove nothing about named files.
  const auto archive = ZipAttachments(set.paths, work);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(work.Path())) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{".lockleaf-lock"});
}

TEST(MessageFile, WrongPasswordIsAnErrorAndUnpacksNothing) {
  AttachmentSet set;
  Written w;
  Save(w.file, kTypePassword, kText, set.paths, "right");
  ScratchDir temp;
  // The attachments are part of the message, so a reader that unpacked before judging the password
  // would leave traces in the folder.
  EXPECT_THROW(Load(w.file, temp.Path(), "wrong"), WrongPasswordError);
  // An archive under a wrong password is not unpacked, not even in part, and not kept.
  EXPECT_TRUE(fs::is_empty(temp.Path()));
}

TEST(MessageFile, TwoSentFilesCarryDifferentPasswords) {
  Written a, b;
  Save(a.file, kTypeSent, kText, {});
  Save(b.file, kTypeSent, kText, {});
  // Text and recipient are the same, so the difference can only come from randomness drawn for
  // each save.
  EXPECT_NE(testing::ElementText(ReadFile(a.file), "AESPass"), testing::ElementText(ReadFile(b.file), "AESPass"));
  EXPECT_NE(testing::ElementText(ReadFile(a.file), "Body"), testing::ElementText(ReadFile(b.file), "Body"));
}

std::string Wrap(const std::string& base64) {
  std::string out = "\n";
  // Cuts the Base64 into indented lines of 40 characters, as an XML formatter might. The 344
  // characters of AESPass become 8 full lines and one of 24.
  for (size_t i = 0; i < base64.size(); i += 40) out += "        " + base64.substr(i, 40) + "\n";
  return out + "      ";
}

TEST(MessageFile, ToleratesOtherLayoutsOfTheSameTree) {
  AttachmentSet set;
  const std::vector<fs::path> attachments{set.paths[2]};
  Written plain, sent;
  Save(plain.file, kTypePlain, kText, attachments);
  Save(sent.file, kTypeSent, kText, attachments);
  for (const auto* source : {&plain.file, &sent.file}) {
    const std::string xml = ReadFile(*source);
    auto field = [&](const char* n) { return testing::ElementText(xml, n); };
    // The marker None is no Base64, so it is passed on as it stands and not wrapped.
    const std::string aesPass = field("AESPass") == "None" ? "None" : Wrap(field("AESPass"));
    // Only the type 2 body is wrapped in indentation. The encrypted body of a sent message is
    // inserted as it was written.
    const std::string body = field("Type") == "2" ? Wrap(field("Body")) : field("Body");
    // Type comes last, an unknown element and a comment are mixed in, and a second Message
    // follows. The reader must find elements by name, ignore what it does not know and use the
    // first Message alone.
    const std::string reordered =
        "<?xml version='1.0' encoding='UTF-8'?>\n<Document><!-- c --><Message><Extra>x</Extra>"
        "<FilesMD5>" + field("FilesMD5") + "</FilesMD5><Files>" + Wrap(field("Files")) + "</Files><Body>" + body +
        "</Body><AESPass>" + aesPass + "</AESPass><Type>" + field("Type") + "</Type></Message>"
        "<Message><Type>1</Type></Message></Document>";
    Written w;
    WriteFile(w.file, reordered);
    ScratchDir temp;
    const auto m = Load(w.file, temp.Path());
    EXPECT_EQ(m.text, kText);
    EXPECT_TRUE(m.archiveOk);
    ASSERT_EQ(m.attachments.size(), 1u);
    EXPECT_EQ(ReadFile(m.attachments[0].path), set.contents[2]);
  }
}

TEST(MessageFile, TypeOtherThanZeroOneTwoLoadsNothingAndIsNoError) {
  Written w;
  WriteFile(w.file, "<Root><Message><Type>3</Type><Body>QUJD</Body><Files>QUJD</Files></Message></Root>");
  ScratchDir temp;
  const auto m = Load(w.file, temp.Path());
  // An unknown type is reported through loaded and type and not by a throw, so a caller has to
  // look at loaded before using the text.
  EXPECT_FALSE(m.loaded);
  EXPECT_EQ(m.type, 3);
  EXPECT_EQ(m.text, "");
  EXPECT_TRUE(fs::is_empty(temp.Path()));
  EXPECT_EQ(ReadMessageType(w.file), 3);
}

// The digest function takes a path, so the bytes go through a file in the given folder. Each call
// overwrites the input of the one before.
std::string Md5Hex(const std::string& bytes, const ScratchDir& dir) {
  const fs::path p = dir / "md5-input";
  WriteFile(p, bytes);
  return crypto::TCrypt::Md5FileHex(p);
}

// Builds a type 2 message around any archive and digest, so a test can choose whether the two
// agree. The body QUJD decodes to ABC.
std::string PlainMessage(const std::string& zip, const std::string& md5) {
  return "<Root><Message><Type>2</Type><AESPass>None</AESPass><Body>QUJD</Body><Files>" +
         crypto::Base64Encode(zip) + "</Files><FilesMD5>" + md5 + "</FilesMD5></Message></Root>";
}

TEST(MessageFile, BadInputEndsWithAnErrorAndChangesNothing) {
  AttachmentSet set;
  Written good;
  Save(good.file, kTypeSent, kText, {set.paths[0]});
  const std::string goodXml = ReadFile(good.file);
  // Works on a copy of the valid file. The pattern must occur in it, since replace throws when
  // given npos as the position.
  auto replace = [&](const std::string& from, const std::string& to) {
    std::string s = goodXml;
    s.replace(s.find(from), from.size(), to);
    return s;
  };
  // The complete element with its tags is built, so a case can remove it entirely or put another
  // in its place.
  const std::string aesPass = "<AESPass>" + testing::ElementText(goodXml, "AESPass") + "</AESPass>";
  struct Case {
    const char* what;
    std::string xml;
  };
  // The base is a type 0 message because it needs AESPass. Each case differs from it or from a
  // small document in one respect, so the refusal can be traced to that point.
  const std::vector<Case> cases = {
      {"not well-formed", goodXml.substr(0, goodXml.size() / 2)},
      {"no Message", "<Root><Note><Type>2</Type></Note></Root>"},
      {"no Type", replace("<Type>0</Type>", "")},
      {"Type not an integer", replace("<Type>0</Type>", "<Type>zero</Type>")},
      {"Type without text", replace("<Type>0</Type>", "<Type></Type>")},
      {"no AESPass for type 0", replace(aesPass, "")},
      {"AESPass that is no RSA ciphertext", replace(aesPass, "<AESPass>!!not*base64!!</AESPass>")},
      {"no Body", replace("<Body>" + testing::ElementText(goodXml, "Body") + "</Body>", "")},
      {"entity declarations",
       "<?xml version=\"1.0\"?><!DOCTYPE Root [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
       "<Root><Message><Type>2</Type><Body>&b;</Body><Files>None</Files></Message></Root>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir docs, temp;
    WriteFile(docs / "message.xml", c.xml);
    WriteFile(docs / "other.txt", "keep me");
    // Files in both folders before the load reveal a cleanup that goes too far as well as
    // leftovers.
    WriteFile(temp / "earlier.txt", "extracted before");
    const auto beforeDocs = testing::Snapshot(docs.Path());
    const auto beforeTemp = testing::Snapshot(temp.Path());
    EXPECT_THROW(Load(docs / "message.xml", temp.Path()), StoreError);
    EXPECT_EQ(testing::Snapshot(docs.Path()), beforeDocs);
    EXPECT_EQ(testing::Snapshot(temp.Path()), beforeTemp);
  }
  ScratchDir temp;
  EXPECT_THROW(Load(temp / "missing.xml", temp.Path()), StoreError);
  EXPECT_THROW(ReadMessageType(temp / "missing.xml"), StoreError);
}

// Once the text is decrypted it is the user's: failures after it come back beside the
// text instead of throwing it away.
TEST(MessageFile, FailuresAfterTheTextKeepTheTextAndReportTheError) {
  AttachmentSet set;
  Written good;
  Save(good.file, kTypePassword, kText, {set.paths[0]});
  const std::string goodXml = ReadFile(good.file);
  // Removes an element together with its tags, which makes it missing and not merely empty.
  auto without = [&](const std::string& name) {
    std::string s = goodXml;
    const std::string element = "<" + name + ">" + testing::ElementText(goodXml, name) + "</" + name + ">";
    s.replace(s.find(element), element.size(), "");
    return s;
  };
  struct Case {
    const char* what;
    std::string xml;
    const char* error;
  };
  // In the second case the archive itself is intact, but without a digest it cannot be checked, so
  // it must not be unpacked.
  const std::vector<Case> cases = {
      {"no Files", without("Files"), "The message file is not valid: the element Files is missing"},
      {"no FilesMD5 beside an archive", without("FilesMD5"),
       "The message file is not valid: the element FilesMD5 is missing or has no text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Written w;
    WriteFile(w.file, c.xml);
    ScratchDir temp;
    WriteFile(temp / "earlier.txt", "extracted before");
    const auto beforeTemp = testing::Snapshot(temp.Path());
    // Load returns normally here. A caller that relies on exceptions alone would miss the problem,
    // which is found in error.
    const auto m = Load(w.file, temp.Path());
    EXPECT_TRUE(m.loaded);
    EXPECT_EQ(m.text, kText);
    EXPECT_EQ(m.error, c.error);
    EXPECT_TRUE(m.attachments.empty());
    EXPECT_EQ(testing::Snapshot(temp.Path()), beforeTemp);
  }
}

// The type is read from a whole, well-formed document: a file cut or broken after its
// Type element fails before anyone is asked for a password.
TEST(MessageFile, ReadingTheTypeRejectsADamagedDocumentOfAnyType) {
  for (int type : {kTypeSent, kTypePassword, kTypePlain}) {
    Written w;
    Save(w.file, type, kText, {});
    const std::string xml = ReadFile(w.file);
    // The 7 is the length of the end tag, so the cut falls right behind it.
    const size_t afterType = xml.find("</Type>") + 7;
    // The document ends after Type, loses its last 10 characters, or gets an element whose end tag
    // does not match. In all three the type itself is still readable.
    const std::vector<std::string> damaged = {
        xml.substr(0, afterType),
        xml.substr(0, xml.size() - 10),
        xml.substr(0, afterType) + "<Body>x</Bdy>" + xml.substr(afterType),
    };
    for (const std::string& bad : damaged) {
      // Shows the last 40 characters, where a cut is visible. The size is compared first because
      // the unsigned subtraction would wrap for a shorter text.
      SCOPED_TRACE(std::to_string(type) + ": " + bad.substr(bad.size() > 40 ? bad.size() - 40 : 0));
      WriteFile(w.file, bad);
      EXPECT_THROW(ReadMessageType(w.file), StoreError);
    }
  }
}

// The probe of a caller that loads next reads no further than the Type: the
// damage after it is found by the load, which changes nothing in the folder.
TEST(MessageFile, TheTypeAtTheStartLeavesDamageFurtherOnToTheLoad) {
  AttachmentSet set;
  Written w;
  Save(w.file, kTypePassword, kText, {set.paths[0]});
  const std::string xml = ReadFile(w.file);
  const size_t afterType = xml.find("</Type>") + 7;
  const std::vector<std::string> damaged = {
      xml.substr(0, afterType),
      xml.substr(0, xml.size() - 10),
      xml.substr(0, afterType) + "<Body>x</Bdy>" + xml.substr(afterType),
  };
  for (const std::string& bad : damaged) {
    SCOPED_TRACE(bad.substr(bad.size() > 40 ? bad.size() - 40 : 0));
    WriteFile(w.file, bad);
    // The same damage that fails the full check passes here, so this probe says nothing about the
    // rest of the file.
    EXPECT_EQ(ReadMessageType(w.file, TypeProbe::kFirstBytes), kTypePassword);
    ScratchDir temp;
    EXPECT_THROW(Load(w.file, temp.Path()), StoreError);
    EXPECT_TRUE(testing::Snapshot(temp.Path()).empty());
  }
  // Before the Type, or without one in the first Message, it still fails.
  for (const std::string& bad : {xml.substr(0, xml.find("<Type>") + 7),
                                 std::string("<?xml version=\"1.0\"?><Root><Message><Body>x</Body></Message>"),
                                 std::string("<Root><Message><Type>1</Typo></Message></Root>")}) {
    SCOPED_TRACE(bad);
    WriteFile(w.file, bad);
    // The first text stops after one character of the value. Without the end tag more digits might
    // follow, so 1 could be the start of 12 and no type may be returned.
    EXPECT_THROW(ReadMessageType(w.file, TypeProbe::kFirstBytes), StoreError);
  }
  // A Type later in the first Message is still found.
  WriteFile(w.file, "<Root><Message><Body>x</Body><Type> 2 </Type><Files>None</Files>");
  // The blanks around the digit are ignored, and the unclosed document does not matter because
  // reading stops at the Type.
  EXPECT_EQ(ReadMessageType(w.file, TypeProbe::kFirstBytes), kTypePlain);
}

TEST(MessageFile, TruncatedArchiveIsReportedNotExtracted) {
  AttachmentSet set;
  ScratchDir scratch;
  std::string zip = ZipOf({set.paths[2], set.paths[3]});
  // A ZIP keeps its central directory at the end, so half a file has lost it along with the later
  // data.
  zip.resize(zip.size() / 2);
  struct Case {
    const char* what;
    std::string md5;
    bool expectNotice;
  };
  // The first digest does not match the cut archive, so the check stops it before unpacking. The
  // second is computed from the cut bytes and passes, which leaves the damage to be found by the
  // unpacking itself.
  for (const Case& c : {Case{"digest of the whole archive", "0123456789abcdef0123456789abcdef", true},
                        Case{"digest of the cut archive", Md5Hex(zip, scratch), false}}) {
    SCOPED_TRACE(c.what);
    Written w;
    WriteFile(w.file, PlainMessage(zip, c.md5));
    ScratchDir temp;
    const auto m = Load(w.file, temp.Path());
    EXPECT_EQ(m.text, "ABC");
    EXPECT_FALSE(m.archiveOk);
    if (c.expectNotice) {
      EXPECT_EQ(m.notices, std::vector<std::string>{std::string(kAttachmentCorrupted)});
      EXPECT_TRUE(fs::is_empty(temp.Path()));
    } else {
      // A failure during unpacking is reported here and not among the notices. The folder is not
      // checked in this case, as entries before the cut may have been written.
      EXPECT_FALSE(m.archiveError.empty());
    }
  }
}

// A ZIP written by hand with entries our writer never makes.
std::string CraftedZip(const ScratchDir& dir) {
  const fs::path path = dir / "crafted.zip";
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_filename(a, path.c_str());
  // Adds one entry of the given type. Only regular files get a size and data; a link carries its
  // target in the header, so its size is 0.
  auto add = [&](const char* name, int type, const char* content, const char* link = nullptr) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, name);
    archive_entry_set_filetype(e, static_cast<unsigned>(type));
    archive_entry_set_perm(e, 0644);
    if (link) archive_entry_set_symlink(e, link);
    archive_entry_set_size(e, type == AE_IFREG ? static_cast<la_int64_t>(strlen(content)) : 0);
    archive_write_header(a, e);
    if (type == AE_IFREG) archive_write_data(a, content, strlen(content));
    archive_entry_free(e);
  };
  // Three ways of leaving the target folder: a leading parent step, an absolute path, and parent
  // steps behind a folder name. In the third, dir cancels one step, which leaves ../up.txt.
  add("../escape.txt", AE_IFREG, "out");
  add("/absolute.txt", AE_IFREG, "out");
  add("dir/../../up.txt", AE_IFREG, "out");
  add("link", AE_IFLNK, "", "/etc/passwd");
  // The name looks harmless. It leads outside only because the test puts a link called through
  // into the target folder first.
  add("through/x.txt", AE_IFREG, "out");
  // The last two entries are ordinary, which shows that unpacking goes on after skipping the
  // others.
  add("ok.txt", AE_IFREG, "fine");
  add("sub/inner.txt", AE_IFREG, "nested");
  // Closing writes the central directory, so the file is complete only after this and must not be
  // read earlier.
  archive_write_close(a);
  archive_write_free(a);
  return ReadFile(path);
}

TEST(MessageFile, UnsafeArchiveEntriesAreSkipped) {
  ScratchDir scratch, root, outside;
  // The target is a subfolder of the scratch folder, so a file that climbs one level lands in
  // root, where the test can see it.
  const fs::path temp = root / "temp";
  fs::create_directories(temp);
  fs::create_directory_symlink(outside.Path(), temp / "through");
  const std::string zip = CraftedZip(scratch);
  Written w;
  WriteFile(w.file, PlainMessage(zip, Md5Hex(zip, scratch)));
  const auto m = Load(w.file, temp);
  std::vector<std::string> names;
  for (const auto& a : m.attachments) names.push_back(a.name);
  EXPECT_EQ(names, (std::vector<std::string>{"ok.txt", "sub/inner.txt"}));
  // Skipped entries are left out without an error, so a caller learns of them only from the
  // shorter attachment list.
  EXPECT_TRUE(m.archiveError.empty());
  EXPECT_TRUE(fs::is_empty(outside.Path()));
  EXPECT_FALSE(fs::exists(root / "escape.txt"));
  EXPECT_FALSE(fs::exists(root / "up.txt"));
  EXPECT_FALSE(fs::exists(temp / "link"));
  EXPECT_EQ(ReadFile(temp / "sub" / "inner.txt"), "nested");
}

// Returns the bytes 0, 1, ..., 255 over and over.
class CyclingBytes final : public pubkey::RandomSource {
 public:
  uint32_t RandomWord32() override {
    uint32_t w = 0;
    // The first byte goes into the lowest bits, so the first word is 0x03020100. The mask keeps
    // the counter within one byte.
    for (int i = 0; i < 4; ++i) w |= uint32_t(next_++ & 0xFF) << (8 * i);
    return w;
  }

 private:
  unsigned next_ = 0;
};

TEST(RandomPassword, DrawsEveryCharacterEquallyOften) {
  CyclingBytes source;
  // 31 cycles of 248 accepted bytes: each of the 62 characters exactly 4 * 31 times.
  const std::string password = GenerateRandomPassword(62 * 4 * 31, source);
  std::map<char, int> counts;
  for (char c : password) ++counts[c];
  ASSERT_EQ(counts.size(), 62u);
  // One cycle of 256 bytes has 248 accepted values, which is 62 times 4, and 8 rejected ones.
  // Mapping those 8 as well would favour some characters. Over 31 cycles the password has 7688
  // characters, 124 of each kind.
  for (const auto& [c, n] : counts) EXPECT_EQ(n, 4 * 31) << c;

  pubkey::OsRandom os;
  const std::string p = GenerateRandomPassword(110, os);
  EXPECT_EQ(p.size(), 110u);
  // The cast matters because isalnum is undefined for negative values other than EOF.
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
  EXPECT_EQ(GenerateRandomPassword(0, os), "");
  // A negative length counts as zero and is not turned into a huge unsigned size.
  EXPECT_EQ(GenerateRandomPassword(-5, os), "");
}

TEST(TempFolder, ListsFilesButNotFolders) {
  ScratchDir temp;
  WriteFile(temp / "a.txt", "a");
  WriteFile(temp / ".hidden", "h");
  fs::create_directory(temp / "folder");
  auto files = ListTempFolder(temp.Path());
  // A directory is listed in no particular order, so the result is sorted before the comparison.
  // The hidden file comes first because a dot sorts before a letter.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<fs::path>{temp / ".hidden", temp / "a.txt"}));
}

TEST(FileBytes, WriteThenReadGivesTheSameBytes) {
  ScratchDir dir;
  // The length is given because the text holds a zero byte, where a conversion from the literal
  // alone would stop after one character.
  const std::string bytes("a\0b\r\n\xFF", 6);
  WriteFileBytes(bytes, dir / "f.bin");
  EXPECT_EQ(ReadFileBytes(dir / "f.bin"), bytes);
  EXPECT_THROW(ReadFileBytes(dir / "missing"), StoreError);
  // Missing parent folders are an error and are not created by the write.
  EXPECT_THROW(WriteFileBytes(bytes, dir / "no" / "such" / "folder"), StoreError);
}

}  // namespace
}  // namespace lockleaf::store
