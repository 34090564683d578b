// Attachment names through the archive, both ways: every entry is extracted
// under its own name (byte for byte) or a numbered one, or named in a notice;
// nothing that exists is replaced; damaged entries are not kept; and the
// writer keeps names exactly and refuses those that are not UTF-8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "store/ExtractTarget.h"
#include "store/FileNames.h"
#include "store/MessageArchive.h"
#include "store/StoreError.h"
#include "store/WorkFile.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;
using testing::ZipItem;

ExtractionResult Extract(const std::string& zip, const fs::path& into) {
  // The archive lies in a scratch folder of its own, not in the target, so it never shows up in a
  // snapshot of what was extracted. The folder lasts until the function returns, after the
  // descriptor is closed.
  ScratchDir dir;
  testing::WriteFile(dir / "attachment.zip", zip);
  const int fd = ::open((dir / "attachment.zip").c_str(), O_RDONLY | O_CLOEXEC);
  // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function with a
  // result cannot do.
  EXPECT_GE(fd, 0);
  auto result = ExtractAttachmentArchive(fd, into, true, 0);
  ::close(fd);
  return result;
}

std::string Joined(const std::vector<std::string>& lines) {
  // Used for failure messages, and also to search all notices at once when it does not matter
  // which of them holds a name.
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

// 251 + 4 = 255 bytes, the longest file name that common Linux file systems take. The next one has
// 296 + 4 = 300 and cannot be created under its own name.
const std::string kLong255 = std::string(251, 'l') + ".txt";
const std::string kLong300 = std::string(296, 'm') + ".txt";

TEST(ArchiveNames, BytesThatAreNotUtf8ShowAsHexAndNothingElseChanges) {
  // Stored bytes on the left, the visible form on the right. The literal before "b" is split
  // because a hex escape would otherwise take the b as another digit. The name with a NUL gives
  // its length, 3 + 1 + 6 = 10, since the string would otherwise end at the NUL.
  const std::vector<std::pair<std::string, std::string>> visible = {
      {"plain.txt", "plain.txt"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xF0\x9F\x98\x80"},
      {"50%.txt", "50%.txt"},
      {"a\xC0\xAF" "b", "a%C0%AFb"},  // an overlong "/" must not become one
      {"\xED\xA0\x80", "%ED%A0%80"},  // a surrogate
      {"\xF4\x90\x80\x80", "%F4%90%80%80"},  // past U+10FFFF
      {"cut\xE2\x82", "cut%E2%82"},
      {std::string("nul\0inside", 10), "nul%00inside"},
  };
  for (const auto& [stored, shown] : visible) EXPECT_EQ(VisibleEntryName(stored), shown);
  // Control characters are shown as hex as well: a raw ESC in a notice could be carried out by a
  // terminal instead of being displayed.
  EXPECT_EQ(QuotedEntryName("esc\x1B[31m\x7F\xE9"), "esc%1B[31m%7F%E9");

  const std::string wide(200, 'x');
  std::string accents;
  // Each character takes two bytes, so this makes 400 bytes in which every odd offset falls inside
  // a character.
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  // The limit is 255 bytes. " (2)" and ".txt" take 4 each, which leaves 247 for the stem. For the
  // accents 247 would split a character, so 246 bytes (123 characters) stay and the result has
  // 254. The number goes before the last dot only, and a dot at the very start, as in ".profile",
  // does not begin an extension.
  const std::vector<std::tuple<std::string, int, std::string>> numbered = {
      {"a.txt", 2, "a (2).txt"},
      {"noext", 3, "noext (3)"},
      {".profile", 2, ".profile (2)"},
      {"b.tar.gz", 2, "b.tar (2).gz"},
      {wide + wide + ".txt", 2, std::string(247, 'x') + " (2).txt"},
      {accents + ".txt", 2, accents.substr(0, 246) + " (2).txt"},  // 247 bytes of room: cut between characters
      {"a." + wide, 2, "a." + wide + " (2)"},  // an extension past half counts as stem
  };
  for (const auto& [leaf, k, expected] : numbered) {
    SCOPED_TRACE(leaf.substr(0, 20));
    const std::string got = NumberedName(leaf, k, 255);
    EXPECT_EQ(got, expected);
    EXPECT_LE(got.size(), 255u);
    EXPECT_TRUE(IsWellFormedUtf8(got));
  }
}

TEST(ArchiveNames, EveryEntryGetsItsOwnNameOrANumberedOne) {
  struct Case {
    const char* what;
    std::vector<ZipItem> items;
    // Keys are paths relative to the folder. A folder's key ends in a slash and its value is
    // empty.
    std::map<std::string, std::string> files;  // what the folder holds afterwards
  };
  // The 255-byte name fits once; its second copy is cut to 247 + 8 = 255 bytes. The 300-byte name
  // never fits, so even its first copy takes number 2 and the second takes 3. In the last case the
  // modes are octal Unix ones, 040755 for a folder and 0100644 for a regular file.
  const std::vector<Case> cases = {
      {"one name twice", {{"same.txt", "one"}, {"same.txt", "two"}, {"same.txt", "three"}},
       {{"same.txt", "one"}, {"same (2).txt", "two"}, {"same (3).txt", "three"}}},
      {"a 255-byte name twice", {{kLong255, "one"}, {kLong255, "two"}},
       {{kLong255, "one"}, {std::string(247, 'l') + " (2).txt", "two"}}},
      {"a name too long for the file system, twice", {{kLong300, "one"}, {kLong300, "two"}},
       {{std::string(247, 'm') + " (2).txt", "one"}, {std::string(247, 'm') + " (3).txt", "two"}}},
      {"bad UTF-8 under the UTF-8 flag", {{"caf\xE9 \xC3.txt", "latin", true}}, {{"caf%E9 %C3.txt", "latin"}}},
      {"a backslash is part of the name", {{"back\\slash.txt", "b"}}, {{"back\\slash.txt", "b"}}},
      {"decomposed and composed forms stay two names",
       {{"cafe\xCC\x81.txt", "nfd", true}, {"caf\xC3\xA9.txt", "nfc", true}},
       {{"cafe\xCC\x81.txt", "nfd"}, {"caf\xC3\xA9.txt", "nfc"}}},
      {"a folder entry and a file in it", {{"sub/", "", false, 040755}, {"sub/in.txt", "in", false, 0100644, true}},
       {{"sub/", ""}, {"sub/in.txt", "in"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh folder for each case, so that files left by one case cannot push the numbers of the
    // next one up.
    ScratchDir out;
    const auto result = Extract(testing::BuildZip(c.items), out.Path());
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.notices.empty()) << Joined(result.notices);
    EXPECT_EQ(testing::Snapshot(out.Path()), c.files);
    // Every item must be reported, the folder entry included, and not just those that became
    // files.
    ASSERT_EQ(result.entries.size(), c.items.size());
    for (const auto& e : result.entries) {
      EXPECT_EQ(e.problem, "") << e.name;
      // The reported path has to lead to something on disk, which also catches a report of the
      // stored name where a numbered one was written.
      EXPECT_TRUE(fs::exists(e.PathIn(out.Path()))) << e.name << " reported at " << e.relative;
    }
  }
}

TEST(ArchiveNames, UnsafeEntriesAreNamedAndTheRestIsExtracted) {
  struct Case {
    ZipItem item;
    std::string named;  // as the notice shows it
  };
  // Mode 0120777 makes an entry a symbolic link whose data is its target, and 0010644 makes it a
  // FIFO. "a/../../climb.txt" starts inside the folder but ends one level above it, so looking at
  // the first part of a path is not enough.
  const std::vector<Case> cases = {
      {{"../climb.txt", "x"}, "\"../climb.txt\""},
      {{"a/../../climb.txt", "x"}, "\"a/../../climb.txt\""},
      {{"/etc/absolute.txt", "x"}, "\"/etc/absolute.txt\""},
      {{"link", "/etc/passwd", false, 0120777}, "\"link\""},
      {{"fifo", "", false, 0010644}, "\"fifo\""},
      {{"esc\x1b[2J.txt/..", "x"}, "\"esc%1B[2J.txt/..\""},
      {{"via/through-a-link.txt", "x"}, "\"via/through-a-link.txt\""},
  };
  // Good entries stand before and after the refused ones: last.txt shows that a refusal does not
  // end the extraction.
  std::vector<ZipItem> items = {{"first.txt", "first"}};
  for (const auto& c : cases) items.push_back(c.item);
  items.push_back({"last.txt", "last"});
  ScratchDir root, elsewhere;
  // The target lies one level below root, so an entry that climbs out by one step lands in root,
  // where the snapshot further down finds it.
  const fs::path out = root / "out";
  fs::create_directory(out);
  // The link is there before extraction starts. "via/through-a-link.txt" has a harmless-looking
  // path, and only the state of the disk shows that it leads out of the folder.
  fs::create_directory_symlink(elsewhere.Path(), out / "via");
  const auto result = Extract(testing::BuildZip(items), out);
  EXPECT_FALSE(result.damaged) << "refused entries are no damage";
  EXPECT_TRUE(fs::is_empty(elsewhere.Path())) << "an entry was written through a link";
  // This removes the link itself and not the folder behind it, so that the snapshots hold nothing
  // but what extraction wrote.
  fs::remove(out / "via");
  EXPECT_EQ(testing::Snapshot(out), (std::map<std::string, std::string>{{"first.txt", "first"}, {"last.txt", "last"}}));
  // The three are out/ itself and the two files in it.
  EXPECT_EQ(testing::Snapshot(root.Path()).size(), 3u) << "something was written beside the folder";
  ASSERT_EQ(result.notices.size(), cases.size()) << Joined(result.notices);
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_NE(result.notices[i].find(cases[i].named), std::string::npos) << result.notices[i];
    EXPECT_NE(result.notices[i].find("not extracted"), std::string::npos) << result.notices[i];
    // entries also reports first.txt, at index 0, so refused case i is found at i + 1. notices
    // holds refused entries alone and needs no shift.
    EXPECT_TRUE(result.entries[i + 1].relative.empty());
    EXPECT_TRUE(result.entries[i + 1].PathIn(out).empty());
    EXPECT_NE(result.entries[i + 1].problem, "");
  }
}

TEST(ArchiveNames, ManyRefusedEntriesAreAllNamedInAFewNotices) {
  std::vector<ZipItem> items;
  for (int i = 0; i < 200; ++i) items.push_back({"link" + std::to_string(i), "/etc/passwd", false, 0120777});
  ScratchDir out;
  const auto result = Extract(testing::BuildZip(items), out.Path());
  // With 200 refused entries, a limit of 11 notices can only be kept by putting many names into
  // one notice.
  EXPECT_LE(result.notices.size(), 11u) << "one message box per entry is too many";
  const std::string all = Joined(result.notices);
  // The quotes are part of the search: without them "link1" would be found inside "link10" and a
  // missing name could go unnoticed.
  for (const auto& item : items) EXPECT_NE(all.find("\"" + item.name + "\""), std::string::npos) << item.name;
  EXPECT_TRUE(fs::is_empty(out.Path()));
}

TEST(ArchiveNames, NothingThereIsReplacedAndWhatIsWrittenIsOwnerOnly) {
  ScratchDir out;
  testing::WriteFile(out / "notes.txt", "mine");
  fs::create_directory(out / "taken");  // a folder where an entry's file would go
  // The link's target does not exist, so a check that follows links would call the name free, and
  // creating a file through it would make the target. The entry must get a number and the link
  // must stay as it is.
  fs::create_symlink("/nonexistent-target", out / "dangling");
  // With nothing masked, the modes checked below are exactly those the extraction asked for.
  const mode_t old = ::umask(0);
  const auto result = Extract(testing::BuildZip({{"notes.txt", "theirs"},
                                                 {"taken", "file"},
                                                 {"dangling", "file"},
                                                 {"new/deeper/inner.txt", "inner"}}),
                              out.Path());
  ::umask(old);
  EXPECT_EQ(result.error, "");
  // The snapshot shows a link as "-> " and its target, so a link replaced by a file would differ
  // here. "taken (2)" shows that a folder in the way is treated like a file in the way.
  const std::map<std::string, std::string> expected = {
      {"notes.txt", "mine"},          {"notes (2).txt", "theirs"},
      {"taken/", ""},                 {"taken (2)", "file"},
      {"dangling", "-> /nonexistent-target"}, {"dangling (2)", "file"},
      {"new/", ""},                   {"new/deeper/", ""},
      {"new/deeper/inner.txt", "inner"}};
  EXPECT_EQ(testing::Snapshot(out.Path()), expected);
  EXPECT_FALSE(fs::exists("/nonexistent-target"));
  for (const char* file : {"notes (2).txt", "taken (2)", "dangling (2)", "new/deeper/inner.txt"})
    EXPECT_EQ(testsupport::ModeOf(out / file), 0600u) << file;
  for (const char* folder : {"new", "new/deeper"}) EXPECT_EQ(testsupport::ModeOf(out / folder), 0700u) << folder;
}

TEST(ArchiveNames, AFileAppearsUnderItsNameOnlyWhenComplete) {
  ScratchDir out;
  // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting for
  // further events. The watch has to be added before the extraction, since earlier events are not
  // reported.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, out.Path().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);
  // One entry is 3 MiB and the other a single byte, so that both a long and a very short write are
  // watched.
  const auto result =
      Extract(testing::BuildZip({{"big.bin", std::string(3 << 20, 'b'), false, 0100644, true}, {"small.txt", "s"}}),
              out.Path());
  EXPECT_EQ(result.error, "");
  // Named on arrival (a link or a rename of the finished file), never written to under the name.
  std::set<std::string> named, written;
  // The bytes are read in place as inotify_event records, so the buffer needs the alignment of
  // that type.
  alignas(inotify_event) char events[1 << 16];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (char* p = events; p < events + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      // len is 0 for an event without a name. Otherwise the name is padded with NUL bytes, and
      // building the string from the pointer stops at the first of them.
      const std::string name = e->len ? e->name : "";
      ((e->mask & IN_MODIFY) ? written : named).insert(name);
      // Records vary in length: the fixed header is followed by len bytes of name, padding
      // included. Stepping by the header alone would land in the middle of a name.
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(watch);
  EXPECT_TRUE(named.count("big.bin") && named.count("small.txt"));
  // Just the two final names are looked up in written: modifying a partial file under some other
  // name is allowed.
  EXPECT_EQ(written.count("big.bin") + written.count("small.txt"), 0u)
      << "an attachment's own name was written to before it was complete";
}

TEST(ArchiveNames, PartFilesOfBothKindsNeverReplaceAndLeaveNothingWhenDropped) {
  // Both ways of making a partial file must end in the same result, so each is asked for
  // explicitly instead of leaving the choice to the file system at hand.
  for (bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "hidden name");
    ScratchDir out;
    // The wanted name is taken from the start, so the first part placed must become "x (2).txt"
    // and the second "x (3).txt".
    testing::WriteFile(out / "x.txt", "there before");
    const UniqueFd folder(::open(out.Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    int next = 0;
    for (const char* content : {"first", "second"}) {
      // The part is destroyed at the end of each turn, after it was placed, and the file must
      // outlive it. The dropped one below is destroyed without being placed, and its content must
      // vanish.
      PartFile part = PartFile::Create(folder.get(), unnamed);
      ASSERT_GE(part.Fd(), 0);
      ASSERT_TRUE(WriteAll(part.Fd(), content));
      EXPECT_TRUE(part.Place("x.txt", next).has_value());
    }
    {
      // The inner block ends this object's life before the snapshot is taken; otherwise a file
      // under a hidden name could still be there.
      PartFile dropped = PartFile::Create(folder.get(), unnamed);
      ASSERT_TRUE(WriteAll(dropped.Fd(), "never placed"));
    }
    EXPECT_EQ(testing::Snapshot(out.Path()),
              (std::map<std::string, std::string>{
                  {"x.txt", "there before"}, {"x (2).txt", "first"}, {"x (3).txt", "second"}}));
  }
}

TEST(ArchiveNames, AnEntryThatFailsItsCheckIsNotKeptAndIsNamed) {
  const std::string text(5000, 't');
  struct Case {
    const char* what;
    ZipItem bad;
  };
  // The last value of each item is what makes the recorded CRC wrong, with just the lowest bit set
  // in one case and just the highest in the other, so a comparison of only part of the CRC would
  // miss one of them. Stored and deflated data are both covered.
  const std::vector<Case> cases = {
      {"stored data with a wrong CRC", {"bad.txt", text, false, 0100644, false, 1}},
      {"deflated data with a wrong CRC", {"bad.txt", text, false, 0100644, true, 0x80000000u}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir out;
    // The bad entry is in the middle: z.txt has to be extracted even though the entry before it
    // failed.
    const auto result = Extract(testing::BuildZip({{"a.txt", "a"}, c.bad, {"z.txt", "z"}}), out.Path());
    EXPECT_EQ(testing::Snapshot(out.Path()), (std::map<std::string, std::string>{{"a.txt", "a"}, {"z.txt", "z"}}))
        << "the damaged entry or its partial file was left behind";
    EXPECT_NE(result.error.find("The attachment archive is damaged"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("\"bad.txt\""), std::string::npos) << result.error;
    ASSERT_EQ(result.notices.size(), 1u) << Joined(result.notices);
    EXPECT_NE(result.notices[0].find("\"bad.txt\""), std::string::npos) << result.notices[0];
    EXPECT_NE(result.notices[0].find("CRC"), std::string::npos) << result.notices[0];
    // Only the two files that were kept count as extracted. Unlike a refused entry, a failed check
    // also sets damaged.
    ASSERT_EQ(result.extracted.size(), 2u);
    EXPECT_TRUE(result.damaged);
  }
}

TEST(ArchiveNames, ABrokenDirectoryIsDamageNotAnEmptyArchive) {
  const std::string good = testing::BuildZip({{"a.txt", "a"}, {"b.txt", "b"}});
  // These four bytes begin the end record of a ZIP file. The record is the last thing in the
  // archive, hence the search from the back.
  const size_t end = good.rfind("PK\x05\x06");
  struct Case {
    const char* what;
    std::string zip;
  };
  std::string noCount = good;
  // The end record holds the number of entries twice, at offsets 8 and 10, each as two bytes with
  // the low one first. The count is 2, so clearing the low bytes is enough to make both 0.
  noCount[end + 8] = noCount[end + 10] = 0;  // the end record counts no entries
  // The last ten bytes of the directory are removed but the end record stays, so the size and
  // position it gives no longer match what lies before it.
  std::string cut = good.substr(0, end - 10) + good.substr(end);
  const std::vector<Case> cases = {
      {"the end record counts no entries", noCount},
      {"the directory is cut short", cut},
      {"no end record", good.substr(0, end)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir out;
    const auto result = Extract(c.zip, out.Path());
    EXPECT_NE(result.error.find("The attachment archive is damaged"), std::string::npos) << result.error;
    EXPECT_TRUE(result.damaged);
    // The data of a.txt and b.txt is intact in all three cases, yet nothing is extracted when the
    // directory cannot be relied on.
    EXPECT_TRUE(fs::is_empty(out.Path()));
  }
}

TEST(ArchiveNames, Zip64RecordsAreFollowed) {
  const std::vector<ZipItem> items = {{"a.txt", "alpha"}, {"b.txt", std::string(70000, 'b'), false, 0100644, true}};
  ScratchDir out;
  const auto result = Extract(testing::BuildZip(items, true), out.Path());
  EXPECT_EQ(result.error, "");
  EXPECT_EQ(testing::Snapshot(out.Path()),
            (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"b.txt", std::string(70000, 'b')}}));
}

// The central directory names of an archive, read straight from its bytes.
std::vector<std::pair<std::string, bool>> StoredNames(const std::string& zip) {
  std::vector<std::pair<std::string, bool>> names;
  // These four bytes begin each directory header. The search runs over the whole archive, file
  // data included, so the contents used with this helper must not hold them.
  for (size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 1)) {
    // The name's length is two bytes at offset 28, low byte first. Without the casts a signed char
    // would spoil it: 255 is stored as FF 00, and FF would be read as -1.
    const size_t length = std::uint8_t(zip[at + 28]) | std::uint8_t(zip[at + 29]) << 8;
    // The name follows the 46 fixed bytes of the header. The flags are the two bytes at offset 8,
    // and the UTF-8 flag is bit 11, which is bit 3 (0x08) of the second byte.
    names.emplace_back(zip.substr(at + 46, length), (std::uint8_t(zip[at + 9]) & 0x08) != 0);
  }
  return names;
}

TEST(ArchiveNames, TheWriterKeepsNamesExactlyAndFlagsTheUtf8Ones) {
  ScratchDir dir;
  const std::vector<std::string> names = {"plain.txt", "back\\slash.txt", "cafe\xCC\x81.txt", "caf\xC3\xA9.txt",
                                          kLong255};
  std::vector<fs::path> files;
  for (const auto& n : names) {
    files.push_back(dir / n);
    testing::WriteFile(files.back(), "content of " + n);
  }
  // The archive's work file may share the folder with the attachments because the writer is given
  // an explicit list and does not scan the folder.
  WorkFile archive = WorkFile::Create(dir.Path());
  WriteAttachmentArchive(files, archive.Descriptor());
  std::string zip(archive.Size(), '\0');
  archive.ReadAt(0, {zip.data(), zip.size()});
  // Only names with bytes beyond ASCII carry the flag. The backslash and the 255-byte name are
  // plain ASCII and stay unflagged, and the decomposed form is neither composed nor merged with
  // the other.
  const std::vector<std::pair<std::string, bool>> expected = {
      {names[0], false}, {names[1], false}, {names[2], true}, {names[3], true}, {names[4], false}};
  EXPECT_EQ(StoredNames(zip), expected);

  ScratchDir out;
  // The same bytes are then read back by the extractor, so the names must survive the whole way
  // and not merely look right in the directory.
  const auto result = ExtractAttachmentArchive(archive.Descriptor(), out.Path(), false, 0);
  EXPECT_EQ(result.error, "");
  std::map<std::string, std::string> want;
  for (const auto& n : names) want[n] = "content of " + n;
  EXPECT_EQ(testing::Snapshot(out.Path()), want);
}

TEST(ArchiveNames, TheWriterRefusesANameThatIsNotUtf8AndNamesIt) {
  ScratchDir dir;
  testing::WriteFile(dir / "fine.txt", "fine");
  testing::WriteFile(dir / "caf\xE9.txt", "latin-1 name");
  // The good file comes first on purpose: a writer that checked each name just before storing it
  // would already have written fine.txt when it reached the bad one.
  const std::vector<fs::path> files = {dir / "fine.txt", dir / "caf\xE9.txt"};
  WorkFile archive = WorkFile::Create(dir.Path());
  try {
    WriteAttachmentArchive(files, archive.Descriptor());
    // Reached only when nothing was thrown. An exception of another type is not caught below and
    // fails the test too.
    ADD_FAILURE() << "a name that is not UTF-8 was stored";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find("caf%E9.txt"), std::string::npos) << e.what();
  }
  // An empty work file means that all names were checked before the first byte was written.
  EXPECT_EQ(archive.Size(), 0u) << "the refusal came after writing began";
}

}  // namespace
}  // namespace lockleaf::store
