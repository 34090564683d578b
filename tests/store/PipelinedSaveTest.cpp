// A save that packs the attachments while it writes the message file writes
// the bytes of packing first and saving after; it starts again where the
// packer hands over to libarchive, and an unreadable attachment leaves
// nothing behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"
#include "store/WorkFolder.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

const std::string kText = "Zeile eins\r\nzwei\r\n";

struct Attachments {
  ScratchDir dir;
  std::vector<fs::path> paths;
  void Add(const std::string& name, const std::string& bytes) {
    paths.push_back(dir / name);
    testing::WriteFile(paths.back(), bytes);
  }
};

void AddMixedSet(Attachments& set) {
  std::mt19937 gen(11);
  std::string random(3 << 20, '\0');
  for (auto& c : random) c = static_cast<char>(gen());
  std::string text;
  while (text.size() < (6u << 20)) text += "the quick brown fox " + std::to_string(gen() % 1000) + "\r\n";
  set.Add("text.txt", text);
  set.Add("random.bin", random);
  set.Add("empty.txt", "");
  for (int i = 0; i < 50; ++i) {
    std::string name = "n";
    name += std::to_string(i);
    name += ".txt";
    set.Add(name, text.substr(std::size_t(i) * 999, 700));
  }
}

// The message file as packing first and saving after writes it.
std::string TwoSteps(const Attachments& set, int type, const fs::path& file) {
  ScratchDir temp;
  const WorkFolder work(temp.Path());
  pubkey::SeededRandom random(5);
  const auto archive = ZipAttachments(set.paths, work);
  SaveMessageFile(file, type, kText, &*archive, MessageSecrets{"pw", nullptr}, random);
  return testing::ReadFile(file);
}

std::string Pipelined(const Attachments& set, int type, const fs::path& file) {
  ScratchDir temp;
  {
    const WorkFolder work(temp.Path());
    pubkey::SeededRandom random(5);
    SaveMessageFileWithAttachments(file, type, kText, set.paths, work, MessageSecrets{"pw", nullptr}, random);
  }
  EXPECT_TRUE(fs::is_empty(temp.Path())) << "work files left behind";
  return testing::ReadFile(file);
}

TEST(PipelinedSave, GivesTheBytesOfPackingFirst) {
  Attachments set;
  AddMixedSet(set);
  ScratchDir out;
  for (int type : {kTypePassword, kTypePlain}) {
    SCOPED_TRACE(type);
    const std::string expected = TwoSteps(set, type, out / "two.xml");
    const std::string pipelined = Pipelined(set, type, out / "one.xml");
    ASSERT_EQ(pipelined.size(), expected.size());
    EXPECT_TRUE(pipelined == expected);
  }
}

// An entry the parallel packer leaves to libarchive (a time before 1980),
// late in the list: what was read of the archive is dropped and the save
// starts again, with the same result.
TEST(PipelinedSave, StartsAgainWhenThePackerHandsOver) {
  Attachments set;
  AddMixedSet(set);
  const ::utimbuf old{0, 86400 * 400};
  ASSERT_EQ(::utime(set.paths.back().c_str(), &old), 0);
  ScratchDir out;
  EXPECT_TRUE(Pipelined(set, kTypePassword, out / "one.xml") == TwoSteps(set, kTypePassword, out / "two.xml"));
}

TEST(PipelinedSave, AnUnreadableAttachmentLeavesTheOldFile) {
  Attachments set;
  AddMixedSet(set);
  set.paths.insert(set.paths.begin() + 2, set.dir / "missing.txt");
  ScratchDir out;
  const fs::path file = out / "message.xml";
  testing::WriteFile(file, "old");
  ScratchDir temp;
  const WorkFolder work(temp.Path());
  pubkey::SeededRandom random(5);
  std::string expected;
  try {
    ZipAttachments(set.paths, work);
  } catch (const StoreError& e) {
    expected = e.what();
  }
  ASSERT_NE(expected.find("missing.txt"), std::string::npos);
  try {
    SaveMessageFileWithAttachments(file, kTypePassword, kText, set.paths, work, MessageSecrets{"pw", nullptr}, random);
    ADD_FAILURE() << "saved with a missing attachment";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()), expected);
  }
  EXPECT_EQ(testing::ReadFile(file), "old");
  EXPECT_EQ(testing::Snapshot(out.Path()).size(), 1u) << "a temporary file was left beside the target";
}

}  // namespace
}  // namespace lockleaf::store
