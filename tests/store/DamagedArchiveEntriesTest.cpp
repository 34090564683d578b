// Attachment archives damaged in ways the fuzzers found: extraction ends with
// a readable error that names the damaged entry, the intact entries are
// extracted, and every entry it reports is on disk as reported.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "TestSupport.h"
#include "ZipBuilder.h"
#include "crypto/Hex.h"
#include "crypto/Sha256.h"
#include "store/MessageArchive.h"

namespace lockleaf::store {
namespace {

using testing::ScratchDir;

// Reads two digits at a time in base 16, so "504B" becomes the bytes 0x50 and 0x4B. The bound `i +
// 1 < hex.size()` drops an odd last digit instead of reading past the end. A pair that does not
// start with a hex digit makes `std::stoi` throw, which fails the test.
std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return bytes;
}

// The members only point at string literals, which live as long as the program, so nothing here
// owns memory.
struct Case {
  // Goes into `SCOPED_TRACE`, so a failed expectation says which archive it came from.
  const char* what;
  std::string_view archiveHex;
  const char* damaged;  // the entry named in the notice
  const char* kept;     // the intact entry, extracted
};

// `damaged` carries its quotation marks because it is searched for in the notice as it stands,
// while `kept` is a bare name that gets appended to the output folder. In the second case both
// hold the same name, so only the counts of notices, extracted entries and files tell the two
// entries apart.
const Case kCases[] = {
    {"damaged header that libarchive reports without an error text",
     // "a.txt" intact, the local header of "b.bin" mangled.
     "504B0304140000000800745B8F5DD01EEC04140000001200000005000000612E7478744BCB2C2A2E51482C29494CCEC8"
     "4DCD2BE1E50200504B03041400FBFFF7FF8BA470A201000005000000000000000000000080013762696EABAA1A05C482"
     "92C4CC1C00504B01021403140000000800747E8F5DD01EEC041400000012000000050000000000000000000000800100"
     "000000612E747874504B01021403140000000800745B8F5D4898AFB80B00000030010000050000000000000000000000"
     "800137000000622E62696E504B0506000000000200020066000000650000000000",
     "\"b.bin\"", "a.txt"},
    {"second entry of the same name fails to inflate over the first",
     // Two "same.txt" entries; the second's deflate data starts with an invalid block type.
     "504B03041400000008001A5E8F5DF1866C7A05000000030000000800000073616D652E747874CBCF4B0500504B030414"
     "00000008001A5E8F5D7D66C19006000000040000000800000073616D652E74787407CB2F2D0200504B01021403140000"
     "0008001A5E8F5DF1866C7A050000000300000008000000000000000000000080010000000073616D652E747874504B01"
     "0214031400000008001A5E8F5D7D66C190060000000400000008000000000000000000000080012B00000073616D652E"
     "747874504B050600000000020002006C000000570000000000",
     "\"same.txt\"", "same.txt"},
};

TEST(DamagedArchiveEntries, ExtractionEndsWithAnErrorAndReportsOnlyFilesThatExist) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const auto archive = dir / "attachment.zip";
    testing::WriteFile(archive, FromHex(c.archiveHex));
    const auto out = dir / "out";
    std::filesystem::create_directories(out);

    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The test opens the descriptor and closes it itself right after the call, before any
    // expectation can end the test early.
    const auto result = ExtractAttachmentArchive(fd, out, true, 0);
    ::close(fd);
    EXPECT_NE(result.error.find("The attachment archive is damaged"), std::string::npos) << result.error;
    for (const auto& e : result.extracted) {
      // With an `error_code`, `file_size` does not throw for a missing file but returns the
      // largest `uintmax_t`. That differs from the reported size, so the loop records a failure
      // and goes on to the next entry.
      std::error_code ec;
      EXPECT_EQ(std::filesystem::file_size(e.path, ec), e.size) << e.name << " must be on disk as reported";
    }
    // Must be an ASSERT, as the next line indexes the vector; the same goes for `extracted` below.
    ASSERT_EQ(result.notices.size(), 1u);
    EXPECT_NE(result.notices[0].find(c.damaged), std::string::npos) << result.notices[0];
    ASSERT_EQ(result.extracted.size(), 1u);
    EXPECT_EQ(result.extracted[0].path, out / c.kept);
    // Counts what is really in the folder, since a partly written file that the result does not
    // mention would pass the checks above.
    EXPECT_EQ(testing::Snapshot(out).size(), 1u) << "the damaged entry left a file";
  }
}

// Large entries are read several at once; what comes out is what reading
// them one after the other gives: every entry in archive order, clashing
// names numbered in that order, a damaged entry refused between intact ones.
TEST(DamagedArchiveEntries, LargeEntriesReadTogetherEndAsInArchiveOrder) {
  ScratchDir dir;
  // The fixed seed gives the same bytes on every run. Each call of `noise` moves the generator on,
  // so `a1`, `bad` and `d` differ although they are equally long, and a mix-up between them shows.
  std::mt19937 gen(11);
  auto noise = [&gen](std::size_t size) {
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(gen());
    return bytes;
  };
  // The sizes are 1.5 MiB for `a1`, `bad` and `d`, 1.25 MiB for `a2` and 2 MiB for `e`.
  const std::string a1 = noise(3 << 19), a2 = noise(5 << 18), bad = noise(3 << 19), d = noise(3 << 19),
                    e = noise(1 << 21);
  const auto archive = dir / "attachment.zip";
  // The order of this list is what the expectations below rest on: the two clashing names come
  // first, and the refused entry and the small one sit between large ones.
  testing::WriteFile(archive, testing::BuildZip({{.name = "a.bin", .data = a1},
                                                 {.name = "a.bin", .data = a2, .deflate = true},
                                                 {.name = "bad.bin", .data = bad, .crcXor = 4},
                                                 {.name = "c.txt", .data = "small"},
                                                 {.name = "d.bin", .data = d, .deflate = true},
                                                 {.name = "e.bin", .data = e}}));
  const auto out = dir / "out";
  std::filesystem::create_directories(out);
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto result = ExtractAttachmentArchive(fd, out, true, 0);
  ::close(fd);

  // Compares names and whole contents, so it also catches a file left by "bad.bin" and the two
  // "a.bin" entries trading places: the plain name must hold `a1`, the numbered one `a2`.
  EXPECT_EQ(testing::Snapshot(out), (std::map<std::string, std::string>{
                                        {"a.bin", a1}, {"a (2).bin", a2}, {"c.txt", "small"}, {"d.bin", d}, {"e.bin", e}}));
  const std::vector<std::string> names = {"a.bin", "a.bin", "bad.bin", "c.txt", "d.bin", "e.bin"};
  // Runs parallel to `names`; an empty string marks the entry that must be refused. An entry keeps
  // its archive name even when its file is numbered, so the second one is "a.bin" in `names` and
  // "a (2).bin" here.
  const std::vector<std::string> files = {"a.bin", "a (2).bin", "", "c.txt", "d.bin", "e.bin"};
  ASSERT_EQ(result.entries.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(result.entries[i].name, names[i]);
    EXPECT_EQ(result.entries[i].relative, std::filesystem::path(files[i]));
    // The refused entry needs its own branch: `out / ""` would give the folder with a trailing
    // separator, not an empty path.
    EXPECT_EQ(result.entries[i].PathIn(out), files[i].empty() ? std::filesystem::path() : out / files[i]);
    // A problem is expected exactly where there is no file: for "bad.bin" both sides are false,
    // for the others both are true.
    EXPECT_EQ(result.entries[i].problem.empty(), !files[i].empty());
  }
  const std::string small = "small";
  // Holds pointers to avoid copying megabytes, which is why "small" needs a named string that
  // outlives the vector. The refused entry has no place in this list, so "c.txt" is index 3 in
  // `entries` but index 2 here.
  const std::vector<const std::string*> kept = {&a1, &a2, &small, &d, &e};
  ASSERT_EQ(result.extracted.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    SCOPED_TRACE(i);
    // A new hasher for each file, fed from the source data in memory, so the reported digest is
    // checked against what went into the archive.
    crypto::Sha256Hasher hasher;
    hasher.Update({reinterpret_cast<const std::uint8_t*>(kept[i]->data()), kept[i]->size()});
    const auto digest = hasher.Final();
    EXPECT_EQ(result.extracted[i].size, kept[i]->size());
    EXPECT_EQ(result.extracted[i].sha256, crypto::HexLower({digest.data(), digest.size()}));
  }
  ASSERT_EQ(result.notices.size(), 1u);
  EXPECT_NE(result.notices[0].find("\"bad.bin\""), std::string::npos) << result.notices[0];
  // Stays set even though five of the six entries came out intact.
  EXPECT_TRUE(result.damaged);
}

// One inflater serves every entry in turn: bytes an entry's deflate stream
// leaves unread must not become the next entry's input, and a damaged entry
// must not spoil the one after it.
TEST(DamagedArchiveEntries, EachEntryInflatesFromItsOwnBytes) {
  ScratchDir dir;
  // Shared by "bad.txt" and "c.bin", whose data differs only by a final "y": 300000 against 300001
  // bytes. Output of the damaged entry passed off as "c.bin" would therefore fail the comparison.
  const std::string big(300000, 'x');
  const auto archive = dir / "attachment.zip";
  testing::WriteFile(archive, testing::BuildZip({{.name = "a.txt", .data = "first text", .deflate = true,
                                                  .trailing = "JUNK after the stream"},
                                                 {.name = "bad.txt", .data = big, .deflate = true, .crcXor = 1},
                                                 {.name = "b.txt", .data = "second text", .deflate = true},
                                                 {.name = "c.bin", .data = big + "y", .deflate = true}}));
  const auto out = dir / "out";
  std::filesystem::create_directories(out);
  const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const auto result = ExtractAttachmentArchive(fd, out, false, 0);
  ::close(fd);
  // This call passes false where the tests above pass true, and the entry's name is looked for in
  // `error` itself, not in a notice.
  EXPECT_NE(result.error.find("\"bad.txt\""), std::string::npos) << result.error;
  // "b.txt" and "c.bin" come after the damaged entry, so their presence shows that extraction went
  // on past it; "bad.txt" must leave no file.
  EXPECT_EQ(testing::Snapshot(out), (std::map<std::string, std::string>{
                                        {"a.txt", "first text"}, {"b.txt", "second text"}, {"c.bin", big + "y"}}));
}

}  // namespace
}  // namespace lockleaf::store
