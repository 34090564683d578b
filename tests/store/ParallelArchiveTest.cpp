// The attachment archive packed on several cores is the archive libarchive
// writes alone, byte for byte: on a mixed set, past 65,535 entries, where the
// parallel writer hands over to libarchive, and when a file cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "store/ExtractTarget.h"
#include "store/MessageArchive.h"
#include "store/MessageArchiveWriter.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(size, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// Words of a small vocabulary: deflates well, but not to nothing.
std::string Text(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"alpha ", "beta ", "gamma ", "delta\r\n", "lorem ", "ipsum ", "dolor "};
  std::mt19937 gen(seed);
  std::string s;
  while (s.size() < size) s += kWords[gen() % 7];
  s.resize(size);
  return s;
}

// "prefix" + number + "suffix", built without GCC 12's false overlap warning.
std::string Named(std::string prefix, int number, std::string_view suffix = "") {
  prefix += std::to_string(number);
  prefix += suffix;
  return prefix;
}

std::string Archive(const std::vector<fs::path>& files, ArchiveWriter writer, ScratchDir& dir) {
  const fs::path out = dir / (writer == ArchiveWriter::kParallel ? "parallel.zip" : "sequential.zip");
  UniqueFd fd(::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  EXPECT_GE(fd.get(), 0);
  WriteAttachmentArchive(files, fd.get(), {}, writer);
  return testing::ReadFile(out);
}

// What the parallel writer gives by itself, without the fallback behind it.
std::pair<ParallelZipOutcome, std::string> ParallelOnly(const std::vector<fs::path>& files, unsigned workers,
                                                         ScratchDir& dir) {
  const fs::path out = dir / "alone.zip";
  UniqueFd fd(::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  EXPECT_GE(fd.get(), 0);
  const auto outcome = WriteZipInParallel(files, fd.get(), workers);
  return {outcome, testing::ReadFile(out)};
}

std::string CaughtError(const std::vector<fs::path>& files, ArchiveWriter writer, ScratchDir& dir) {
  try {
    Archive(files, writer, dir);
  } catch (const StoreError& e) {
    return e.what();
  }
  return "no error";
}

TEST(ParallelArchive, MixedSetGivesTheSequentialBytes) {
  ScratchDir in, out;
  std::vector<fs::path> files;
  auto add = [&](const std::string& name, const std::string& bytes) {
    testing::WriteFile(in / name, bytes);
    files.push_back(in / name);
  };
  // A large entry first, so that the small ones behind it wait for it in
  // bounded buffers; it spans several read chunks and output pieces.
  add("large.txt", Text(5 << 20, 1));
  for (int i = 0; i < 300; ++i) add(Named("small-", i, ".txt"), Text(50 + (i * 37) % 3000, 100 + i));
  add("empty.txt", "");
  add("random.bin", RandomBytes(3 << 20, 2));   // stored: its sample does not compress
  add("random-short.bin", RandomBytes(400, 3)); // under the sample's floor: deflated anyway
  add("h\xC3\xA9llo w\xC3\xB6rld.txt", Text(1000, 4));  // the UTF-8 flag
  add("random-tail.bin", Text(70000, 5) + RandomBytes(2 << 20, 6));  // deflated, then incompressible
  add("dup.txt", Text(20, 7));
  files.push_back(in / "dup.txt");  // the same file twice: two entries
  // MS-DOS times count seconds in twos.
  const ::utimbuf odd{1684330079, 1684330079};
  ASSERT_EQ(::utime(files[5].c_str(), &odd), 0);

  const std::string sequential = Archive(files, ArchiveWriter::kSequential, out);
  for (unsigned workers : {1u, 2u, 4u, 7u}) {
    SCOPED_TRACE(workers);
    const auto [outcome, parallel] = ParallelOnly(files, workers, out);
    ASSERT_EQ(outcome, ParallelZipOutcome::kWritten);
    ASSERT_EQ(parallel.size(), sequential.size());
    EXPECT_TRUE(parallel == sequential);
  }
  EXPECT_TRUE(Archive(files, ArchiveWriter::kParallel, out) == sequential);
}

TEST(ParallelArchive, MoreEntriesThanTheEndRecordCountsGiveTheSameZip64EndRecords) {
  ScratchDir in, out;
  std::vector<fs::path> files;
  for (int i = 0; i < 65536; ++i) {
    files.push_back(in / Named("f", i));
    testing::WriteFile(files.back(), std::to_string(i));
  }
  const std::string sequential = Archive(files, ArchiveWriter::kSequential, out);
  const auto [outcome, parallel] = ParallelOnly(files, 3, out);
  ASSERT_EQ(outcome, ParallelZipOutcome::kWritten);
  EXPECT_TRUE(parallel == sequential);
  // One entry fewer fits the plain end record: the count is written as it is.
  files.pop_back();
  const std::string fewer = Archive(files, ArchiveWriter::kSequential, out);
  const auto [fewerOutcome, fewerParallel] = ParallelOnly(files, 3, out);
  ASSERT_EQ(fewerOutcome, ParallelZipOutcome::kWritten);
  EXPECT_TRUE(fewerParallel == fewer);
}

// A modification time before 1980 is clamped by libarchive: that entry is
// left to it, and the archive as a whole still comes out the same.
TEST(ParallelArchive, ATimeMsDosCannotHoldGoesToTheSequentialWriter) {
  ScratchDir in, out;
  std::vector<fs::path> files;
  for (int i = 0; i < 5; ++i) {
    files.push_back(in / Named("f", i, ".txt"));
    testing::WriteFile(files.back(), Text(3000, unsigned(i)));
  }
  const ::utimbuf old{0, 86400 * 365};  // 1971
  ASSERT_EQ(::utime(files[3].c_str(), &old), 0);
  EXPECT_EQ(ParallelOnly(files, 2, out).first, ParallelZipOutcome::kNeedsSequential);
  EXPECT_TRUE(Archive(files, ArchiveWriter::kParallel, out) == Archive(files, ArchiveWriter::kSequential, out));
}

// The MS-DOS time is local time, as libarchive writes it.
TEST(ParallelArchive, TimesAreLocal) {
  ScratchDir in, out;
  std::vector<fs::path> files;
  for (int i = 0; i < 3; ++i) {
    files.push_back(in / Named("f", i, ".txt"));
    testing::WriteFile(files.back(), Text(3000, unsigned(i)));
  }
  const char* before = std::getenv("TZ");
  const std::string saved = before ? before : "";
  std::string archives[2];
  for (int zone = 0; zone < 2; ++zone) {
    ::setenv("TZ", zone == 0 ? "UTC" : "IST-5:30", 1);
    ::tzset();
    const auto [outcome, parallel] = ParallelOnly(files, 2, out);
    EXPECT_EQ(outcome, ParallelZipOutcome::kWritten);
    EXPECT_TRUE(parallel == Archive(files, ArchiveWriter::kSequential, out));
    archives[zone] = parallel;
  }
  if (before) ::setenv("TZ", saved.c_str(), 1);
  else ::unsetenv("TZ");
  ::tzset();
  EXPECT_FALSE(archives[0] == archives[1]) << "the zone did not reach the time fields";
}

TEST(ParallelArchive, TheFirstUnreadableFileInListOrderIsNamed) {
  ScratchDir in, out;
  std::vector<fs::path> files;
  for (int i = 0; i < 40; ++i) {
    files.push_back(in / Named("f", i, ".txt"));
    if (i != 17 && i != 30) testing::WriteFile(files.back(), Text(2000 + i, unsigned(i)));
  }
  fs::create_directory(files[30]);  // not a regular file
  const std::string expected = CaughtError(files, ArchiveWriter::kSequential, out);
  ASSERT_NE(expected.find("f17.txt"), std::string::npos);
  EXPECT_EQ(CaughtError(files, ArchiveWriter::kParallel, out), expected);
  testing::WriteFile(files[17], "back");
  const std::string folder = CaughtError(files, ArchiveWriter::kSequential, out);
  ASSERT_NE(folder.find("f30.txt"), std::string::npos);
  EXPECT_EQ(CaughtError(files, ArchiveWriter::kParallel, out), folder);
}

}  // namespace
}  // namespace lockleaf::store
