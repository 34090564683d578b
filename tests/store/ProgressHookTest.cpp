// The progress hooks of a save and a load: they change no byte of what is written, they
// count up to the whole, and a hook that throws half way stops the operation with
// nothing half done (the old file byte-identical, no temporary file, nothing unpacked).
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

#include "TestSupport.h"
#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

// The fixed seed gives the same bytes on every call, so separate saves have equal input. Noise
// hardly compresses, so the packed attachment stays close to its 3 MiB and leaves the hooks
// something to count.
std::string Noise(std::size_t size) {
  std::mt19937 gen(5);
  std::string s(size, '\0');
  for (auto& c : s) c = char(gen());
  return s;
}

// Directory iteration has no promised order, so the names are sorted to let two listings be
// compared with ==.
std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The hook holds a pointer to this object, so the object must stay in place and outlive every
// operation that was given the hook.
struct Counted {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  ProgressHook Hook() {
    return [this](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); };
  }
  // Equal neighbours are accepted: (0,10), (5,10), (5,10) passes, while (5,10), (4,10) fails. With
  // no calls or one the loop does not run and the answer is true, which is why the tests check the
  // number of calls first.
  bool CountsUp() const {
    for (std::size_t i = 1; i < calls.size(); ++i)
      if (calls[i].first < calls[i - 1].first || calls[i].first > calls[i].second) return false;
    return true;
  }
};

// Packs the attachment in a work folder, then writes the message from that archive. The folder and
// the archive are locals that last until the save has returned, because the save is handed a
// pointer to the archive.
void Save(const fs::path& file, int type, const fs::path& attachment, const ProgressHook& packing,
          const ProgressHook& writing) {
  ScratchDir workParent;
  const WorkFolder work(workParent.Path());
  const std::vector<fs::path> paths{attachment};
  const auto archive = ZipAttachments(paths, work, packing);
  // A new generator with the same seed makes every save draw the same random values. Without that,
  // two password-protected files could not be compared byte for byte.
  pubkey::SeededRandom random(3);
  SaveSeams seams;
  seams.progress = writing;
  SaveMessageFile(file, type, "text\r\n", &*archive, MessageSecrets{"pw"}, random, seams);
}

TEST(ProgressHooks, ChangeNoByteAndCountUpToTheWhole) {
  ScratchDir dir;
  WriteFile(dir / "data.bin", Noise(3 << 20));
  for (const int type : {kTypePassword, kTypePlain}) {
    Save(dir / "plain.xml", type, dir / "data.bin", {}, {});
    Counted packing, writing;
    Save(dir / "told.xml", type, dir / "data.bin", packing.Hook(), writing.Hook());
    EXPECT_EQ(ReadFile(dir / "told.xml"), ReadFile(dir / "plain.xml")) << type;
    ASSERT_GT(packing.calls.size(), 1u);
    ASSERT_GT(writing.calls.size(), 3u);
    EXPECT_TRUE(packing.CountsUp());
    EXPECT_TRUE(writing.CountsUp());
    // Packing counts the bytes of the input, not of the archive: 3 << 20 is 3,145,728, and the
    // last call must report exactly that as both done and total.
    EXPECT_EQ(packing.calls.back(), std::make_pair(std::uint64_t(3 << 20), std::uint64_t(3 << 20)));
    // The writing total is only a forecast, so the last count is held against the real file size
    // instead. CountsUp still demands that the count never passes the total reported with it.
    EXPECT_EQ(writing.calls.back().first, fs::file_size(dir / "told.xml"));
    // The size foreseen before writing is near the real one.
    EXPECT_NEAR(double(writing.calls.front().second), double(fs::file_size(dir / "told.xml")), 1024.0);

    Counted reading;
    ScratchDir out;
    LoadOptions options;
    options.messagePassword = "pw";
    options.progress = reading.Hook();
    const LoadedMessage back = LoadMessageFile(dir / "told.xml", out.Path(), options);
    EXPECT_EQ(back.attachments.size(), 1u);
    ASSERT_GT(reading.calls.size(), 3u);
    EXPECT_TRUE(reading.CountsUp());
    EXPECT_EQ(reading.calls.back().first, reading.calls.back().second);
  }
}

struct Stop : std::runtime_error {
  Stop() : std::runtime_error("stopped") {}
};

// Throws once more than half is done: with a total of 10, a count of 5 passes and 6 throws. Stop
// is a type of its own, so a test can tell the hook's exception from an error of the store.
ProgressHook StopHalfWay() {
  return [](std::uint64_t done, std::uint64_t total) {
    if (done * 2 > total) throw Stop();
  };
}

TEST(ProgressHooks, AThrowingHookLeavesTheOldFileAndNoTemporaryFile) {
  ScratchDir dir;
  WriteFile(dir / "data.bin", Noise(3 << 20));
  WriteFile(dir / "m.xml", "the old file");
  const std::vector<std::string> before = Listing(dir.Path());
  EXPECT_THROW(Save(dir / "m.xml", kTypePassword, dir / "data.bin", {}, StopHalfWay()), Stop);
  EXPECT_EQ(ReadFile(dir / "m.xml"), "the old file");
  EXPECT_EQ(Listing(dir.Path()), before);
  // Here the packing hook throws, so the exception leaves ZipAttachments before SaveMessageFile is
  // reached. The call above stops in the middle of writing instead.
  EXPECT_THROW(Save(dir / "m.xml", kTypePassword, dir / "data.bin", StopHalfWay(), {}), Stop);
  EXPECT_EQ(ReadFile(dir / "m.xml"), "the old file");
  EXPECT_EQ(Listing(dir.Path()), before);
}

TEST(ProgressHooks, AThrowingHookUnpacksNothing) {
  ScratchDir dir;
  WriteFile(dir / "data.bin", Noise(3 << 20));
  Save(dir / "m.xml", kTypePlain, dir / "data.bin", {}, {});
  ScratchDir out;
  LoadOptions options;
  options.progress = StopHalfWay();
  EXPECT_ANY_THROW(LoadMessageFile(dir / "m.xml", out.Path(), options));
  EXPECT_TRUE(Listing(out.Path()).empty());
  // Stopped just before unpacking, the same.
  options.progress = [](std::uint64_t done, std::uint64_t total) {
    if (done == total) throw Stop();
  };
  // Stop itself has to come through here, whereas the check above accepts an exception of any
  // type.
  EXPECT_THROW(LoadMessageFile(dir / "m.xml", out.Path(), options), Stop);
  EXPECT_TRUE(Listing(out.Path()).empty());
}

}  // namespace
}  // namespace lockleaf::store
