// Damaged and hostile attachment archives inside otherwise valid message
// files: whatever the bytes, a load ends with the file loaded or a StoreError,
// nothing is unpacked unless the MD5 matches, and unpacking stops at sizes
// the headers did not declare or at the free-space reserve.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>

#include "TestSupport.h"
#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// Builds ZIP archives in memory, damages them at chosen or random offsets, and loads them as the
// attachments of a message file. LoadDamaged computes the MD5 after the damage, so the digest
// matches and the archive reader itself meets the bad bytes; only the last test supplies a wrong
// digest. A load's result is folded into an Outcome, which ExpectClearOutcome checks against the
// files in the temporary folder. That folder belongs to the caller and must outlive the checks,
// because they read the unpacked files again.
struct Entry {
  std::string name;
  std::string content;
  bool deflate = true;
};

// A ZIP as libarchive writes it, in memory.
std::string MakeZip(const std::vector<Entry>& entries) {
  // The buffer is the upper limit for a finished archive, 4 MiB. Large contents therefore have to
  // compress well, as the runs of zeros do.
  std::string out(1 << 22, '\0');
  size_t used = 0;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  archive_write_open_memory(a, out.data(), out.size(), &used);
  for (const auto& e : entries) {
    // The setting stays in force for later entries, so it is made anew for each one, before its
    // header is written.
    if (e.deflate)
      archive_write_zip_set_compression_deflate(a);
    else
      archive_write_zip_set_compression_store(a);
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    // Has to be set before the header goes out, since libarchive takes no more data for an entry
    // than its declared size.
    archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    archive_write_header(a, entry);
    archive_write_data(a, e.content.data(), e.content.size());
    archive_entry_free(entry);
  }
  // Closing writes the central directory and the end record, so the used size is final only after
  // this.
  archive_write_close(a);
  archive_write_free(a);
  out.resize(used);
  return out;
}

std::string Md5Hex(std::string_view bytes) {
  crypto::Md5 md5;
  md5.Update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  const auto d = md5.Final();
  return crypto::HexLower({d.data(), d.size()});
}

// A type 2 message whose FilesMD5 matches the archive bytes, so extraction runs.
std::string PlainMessage(std::string_view zip, std::string_view md5) {
  // The digest is a separate argument, so a test can pair an archive with one that does not match.
  return "<Root><Message><Type>2</Type><AESPass>None</AESPass><Body>QUJD</Body><Files>" +
         crypto::Base64Encode(zip) + "</Files><FilesMD5>" + std::string(md5) + "</FilesMD5></Message></Root>";
}

// Reads little-endian, highest byte first into v: E8 03 00 00 gives 0x3E8, which is 1000. The cast
// to an unsigned byte keeps a char above 0x7F from extending its sign over the upper bits.
std::uint32_t U32(const std::string& s, size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | std::uint8_t(s[at + size_t(i)]);
  return v;
}
// Overwrites four bytes in place, lowest first, so the length and all other offsets stay as they
// were. The caller makes sure that at + 4 lies within the string.
void PutU32(std::string& s, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// Offsets come back in ascending order. This is a plain byte search, so a signature occurring by
// chance inside entry data would be found too.
std::vector<size_t> Find(const std::string& s, std::string_view sig) {
  std::vector<size_t> at;
  for (size_t p = s.find(sig); p != std::string::npos; p = s.find(sig, p + 1)) at.push_back(p);
  return at;
}

struct Outcome {
  bool threw = false;
  std::string error;  // the StoreError's text or the archive error
  LoadedMessage message;
};

// Loads the message; anything but a StoreError escapes and fails the test.
Outcome LoadDamaged(const std::string& zip, const fs::path& temp, std::uint64_t reserve = 0) {
  // The message lies in a folder of its own, so the temporary folder holds nothing but what the
  // load puts there.
  ScratchDir docs;
  WriteFile(docs / "message.xml", PlainMessage(zip, Md5Hex(zip)));
  Outcome o;
  LoadOptions options;
  // Fills in the sha256 of each attachment, which ExpectClearOutcome compares with the file on
  // disk.
  options.digestAttachments = true;
  options.freeSpaceReserve = reserve;
  try {
    // If this throws, the assignment does not happen and the message stays in its default state.
    o.message = LoadMessageFile(docs / "message.xml", temp, options);
    o.error = o.message.archiveError;
  } catch (const StoreError& e) {
    o.threw = true;
    o.error = e.what();
  }
  return o;
}

// Every load ends in one of the two clear states, with files only inside temp.
void ExpectClearOutcome(const Outcome& o, const fs::path& temp) {
  if (o.threw || !o.error.empty()) {
    EXPECT_FALSE(o.error.empty());
    // Formatting a null error string commonly prints "(null)", and libarchive can return a null
    // one, so such a text would tell the user nothing.
    EXPECT_EQ(o.error.find("(null)"), std::string::npos) << o.error;
    return;
  }
  EXPECT_TRUE(o.message.archiveOk);
  for (const auto& a : o.message.attachments) {
    // A path outside temp becomes relative with a leading "..", while temp/sub/small.txt becomes
    // sub/small.txt. The search from position 0 matches at the very start only.
    EXPECT_EQ(a.path.lexically_relative(temp).string().rfind("..", 0), std::string::npos) << a.path;
    EXPECT_EQ(testing::Sha256Hex(ReadFile(a.path)), a.sha256);
  }
}

// Built once with a fixed seed, so the archive contents are the same on every run. The entries
// cover a deflated text, stored incompressible bytes and a file in a subfolder.
const std::vector<Entry>& SampleEntries() {
  static const std::vector<Entry> entries = [] {
    std::mt19937 gen(3);
    std::string noise(40000, '\0');
    for (auto& c : noise) c = char(gen());
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "row " + std::to_string(i) + "\r\n";
    return std::vector<Entry>{{"notes.txt", text, true}, {"noise.bin", noise, false}, {"sub/small.txt", "tiny", true}};
  }();
  return entries;
}

TEST(HostileArchive, DamagedDirectoryAndHeadersEndInAClearError) {
  const std::string good = MakeZip(SampleEntries());
  const auto central = Find(good, "PK\x01\x02");
  const auto local = Find(good, "PK\x03\x04");
  const size_t eocd = good.rfind("PK\x05\x06");
  // One directory record per entry. A chance match in the noise would stop the test here instead
  // of sending the damage to the wrong place.
  ASSERT_EQ(central.size(), 3u);
  ASSERT_NE(eocd, std::string::npos);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  // Offsets count from each record's signature. In the end record, 8 and 10 are the entry counts,
  // 12 the directory size and 16 its offset; in a directory record, 10 is the method, 16 the CRC,
  // 20 the compressed size, 28 and 30 the name and extra lengths, and 42 the local header offset.
  // The unknown method is written to both the directory and the local header so that the two
  // agree, and the CRC case flips a single bit while the data stays intact.
  const std::vector<Case> cases = {
      {"directory cut in half", [&](std::string& z) { z.resize(central[1] + 20); }},
      {"end record gone", [&](std::string& z) { z.resize(eocd); }},
      {"directory offset past the end", [&](std::string& z) { PutU32(z, eocd + 16, 0x7FFFFFF0u); }},
      {"directory size too large", [&](std::string& z) { PutU32(z, eocd + 12, 0x00FFFFFFu); }},
      {"entry count too large", [&](std::string& z) { z[eocd + 8] = z[eocd + 10] = '\xFF'; }},
      {"local header offset into noise", [&](std::string& z) { PutU32(z, central[0] + 42, 100); }},
      {"local header offset past the end", [&](std::string& z) { PutU32(z, central[2] + 42, 0x7FFFFFFFu); }},
      {"local header signature broken", [&](std::string& z) { z[local[0] + 2] = 'X'; }},
      {"compressed size huge", [&](std::string& z) { PutU32(z, central[0] + 20, 0xFFFFFFF0u); }},
      {"name length past the directory", [&](std::string& z) { z[central[1] + 28] = z[central[1] + 29] = '\xFF'; }},
      {"extra field length huge", [&](std::string& z) { z[central[0] + 30] = z[central[0] + 31] = '\xFF'; }},
      {"unknown compression method", [&](std::string& z) { z[central[0] + 10] = 99; z[local[0] + 8] = 99; }},
      {"deflate stream garbled", [&](std::string& z) { std::memset(z.data() + local[0] + 60, 0xA5, 200); }},
      {"crc wrong", [&](std::string& z) { PutU32(z, central[2] + 16, U32(z, central[2] + 16) ^ 1u); }},
      {"empty archive", [&](std::string& z) { z.clear(); z.push_back('\0'); }},
      {"not a zip", [&](std::string& z) { z.assign(5000, 'Z'); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the good archive; the offsets above were measured there and would not
    // hold after a case that cuts it.
    std::string zip = good;
    c.damage(zip);
    ScratchDir temp;
    const Outcome o = LoadDamaged(zip, temp.Path());
    ExpectClearOutcome(o, temp.Path());
    // Stricter than the random test, where a changed byte may do no harm: each of these must be
    // reported.
    EXPECT_TRUE(o.threw || !o.error.empty()) << "damage went unnoticed";
  }
}

TEST(HostileArchive, RandomMutationsNeverCrash) {
  const std::string good = MakeZip(SampleEntries());
  const size_t directory = Find(good, "PK\x01\x02").front();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The seed is fixed, so run n is the same mutation each time and only the number of runs depends
  // on speed. One more or one fewer draw in the loop changes all that follow.
  std::mt19937 gen(20261215);
  int runs = 0;
  for (; runs < 300 && std::chrono::steady_clock::now() < deadline; ++runs) {
    std::string zip = good;
    // Most damage in the headers and the directory, where the reader steers by it.
    const int edits = 1 + int(gen() % 6);
    for (int i = 0; i < edits; ++i) {
      size_t at = 0;
      switch (gen() % 3) {
        case 0: at = gen() % 64; break;
        case 1: at = directory + gen() % (zip.size() - directory); break;
        default: at = gen() % zip.size(); break;
      }
      zip[at] = char(gen());
    }
    // About one run in eight is also cut, to anything from 0 bytes to one less than full. This
    // comes after the edits, as their offsets need the full length.
    if (gen() % 8 == 0) zip.resize(gen() % zip.size());
    SCOPED_TRACE("mutation " + std::to_string(runs));
    ScratchDir temp;
    ExpectClearOutcome(LoadDamaged(zip, temp.Path()), temp.Path());
    // Ends at the first failure, so the trace names the mutation that caused it.
    if (::testing::Test::HasFailure()) break;
  }
  // Keeps a very slow machine from passing with hardly anything tested.
  EXPECT_GE(runs, 50) << "too few mutations ran in the time given";
}

// The uncompressed size of every entry larger than declared set to declared
// in the directory (and the data descriptor): its data then holds more.
std::string UnderstateSize(std::string zip, std::uint32_t declared) {
  // With 1000 declared, a 4 MiB entry is set to 1000 and a 4-byte one is left alone. The
  // directory, the data descriptor and the local header can each carry the size, so all three are
  // lowered and none still gives the true one.
  for (size_t at : Find(zip, "PK\x01\x02"))
    if (U32(zip, at + 24) > declared) PutU32(zip, at + 24, declared);
  for (size_t at : Find(zip, "PK\x07\x08"))
    if (U32(zip, at + 12) > declared) PutU32(zip, at + 12, declared);
  for (size_t at : Find(zip, "PK\x03\x04"))
    if (U32(zip, at + 22) > declared) PutU32(zip, at + 22, declared);
  return zip;
}

TEST(HostileArchive, UnpackingStopsAtUndeclaredBytesAndAtTheFreeSpaceReserve) {
  const std::string zeros(4 << 20, '\0');
  const std::string bomb = UnderstateSize(MakeZip({{"first.txt", "fine", true}, {"zeros.bin", zeros, true}}), 1000);
  struct Case {
    const char* what;
    std::string zip;
    std::uint64_t reserve;
    const char* error;
    std::vector<std::string> written;  // files left in temp
  };
  // In the first case the good entry is unpacked before the bad one is met, so it stays, while
  // nothing of zeros.bin may be left. In the second, the reserve is beyond any real disk, so not
  // even a small file may be written.
  const std::vector<Case> cases = {
      {"entry larger than its header", bomb, 0, "more than its header declares", {"first.txt"}},
      {"reserve larger than the free space", MakeZip({{"a.txt", "some text", true}}), UINT64_MAX / 2,
       "Not enough free space", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir temp;
    const Outcome o = LoadDamaged(c.zip, temp.Path(), c.reserve);
    // An archive that cannot be unpacked does not fail the load: the message comes back with the
    // reason in archiveError.
    ASSERT_FALSE(o.threw) << o.error;
    EXPECT_NE(o.message.archiveError.find(c.error), std::string::npos) << o.message.archiveError;
    EXPECT_FALSE(o.message.archiveOk);
    std::vector<std::string> files;
    for (const auto& p : ListTempFolder(temp.Path())) files.push_back(p.filename().string());
    EXPECT_EQ(files, c.written);
    if (!c.written.empty()) {
      EXPECT_LE(fs::file_size(temp / "first.txt"), 1000u);
    }
  }
  // The same archive with the default reserve and true sizes unpacks.
  ScratchDir temp;
  // The counterpart to the cases above: the same zeros unpack once the sizes are true, so it was
  // not the content that stopped them. The disk must have the default reserve plus 4 MiB free.
  const Outcome o = LoadDamaged(MakeZip({{"zeros.bin", zeros, true}}), temp.Path(), kFreeSpaceReserve);
  EXPECT_TRUE(o.message.archiveOk) << o.error;
  EXPECT_EQ(fs::file_size(temp / "zeros.bin"), zeros.size());
}

TEST(HostileArchive, AnArchiveFailingItsDigestIsNeverUnpacked) {
  // Small on disk, large unpacked: not one byte of it may be written.
  const std::string zip = MakeZip({{"zeros.bin", std::string(64 << 20, '\0'), true}, {"notes.txt", "notes", true}});
  // A well-formed but wrong digest, the digest of the same bytes without the first, and text that
  // is no digest at all.
  for (const std::string& md5 : {std::string(32, '0'), Md5Hex(zip.substr(1)), std::string("not a digest")}) {
    SCOPED_TRACE(md5);
    ScratchDir docs, temp;
    WriteFile(docs / "message.xml", PlainMessage(zip, md5));
    // Anything made or written in the temporary folder during the load shows here.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // Set before the load, so that even a file created and deleted again leaves an event; the
    // emptiness check below would miss it.
    ASSERT_GE(::inotify_add_watch(watch, temp.Path().c_str(), IN_CREATE | IN_MODIFY | IN_MOVED_TO), 0);
    const auto m = LoadMessageFile(docs / "message.xml", temp.Path(), LoadOptions{});
    char events[4096];
    // The events are queued, so reading after the load is early enough. The descriptor is
    // non-blocking: with nothing queued, read returns -1 instead of waiting, and that is the
    // result wanted here.
    const ssize_t seen = ::read(watch, events, sizeof events);
    ::close(watch);
    EXPECT_LT(seen, 0) << "the load touched the temporary folder";
    // The load itself succeeds, with this one notice and no attachments.
    EXPECT_EQ(m.notices, std::vector<std::string>{std::string(kAttachmentCorrupted)});
    EXPECT_TRUE(m.attachments.empty());
    EXPECT_TRUE(fs::is_empty(temp.Path())) << "unverified bytes reached the folder";
  }
}

}  // namespace
}  // namespace lockleaf::store
