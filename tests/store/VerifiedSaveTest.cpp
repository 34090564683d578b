// A save is read back and decrypted before it replaces the target: a writer
// that corrupts one byte anywhere in the file is caught, and the old file
// stays exactly as it was.
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::ScratchDir;
using testing::WriteFile;

const std::string kText = "Verified text\r\nsecond line\r\n";

// Bytes that do not compress, so that the archive is as long as they are.
std::string Attachment() {
  // The fixed seed makes each call return the same 30000 bytes, so a test can compare an extracted
  // file with a fresh call instead of keeping a copy.
  std::mt19937 gen(11);
  std::string s(30000, '\0');
  for (auto& c : s) c = char(gen());
  return s;
}

// Passes both a password and a friend row, so one helper serves all three message types.
// workParent is declared before work and therefore outlives it: the work folder is cleaned up
// while its parent still exists.
std::vector<std::string> SaveWith(const fs::path& file, int type, const FriendRow& friendRow, const fs::path& attachment,
                                  const SaveSeams& seams) {
  ScratchDir workParent;
  const WorkFolder work(workParent.Path());
  const std::vector<fs::path> paths{attachment};
  const auto archive = ZipAttachments(paths, work);
  pubkey::OsRandom random;
  return SaveMessageFile(file, type, kText, &*archive, MessageSecrets{"pw", &friendRow}, random, seams);
}

TEST(VerifiedSave, OneCorruptedByteAnywhereKeepsTheOldFile) {
  const FriendRow friendRow = *ImportPublicKey(testing::DataDir() / "alice.PublicKey");
  ScratchDir src;
  WriteFile(src / "data.txt", Attachment());
  for (int type : {kTypeSent, kTypePassword, kTypePlain}) {
    // A clean save shows where each part lies; every type has fixed lengths,
    // so the offsets hold for the faulty saves too.
    ScratchDir probe;
    SaveWith(probe / "m.xml", type, friendRow, src / "data.txt", {});
    const std::string clean = ReadFile(probe / "m.xml");
    // skip counts from the first character of the marker. With <Type>, 6 is the length of the tag,
    // so the hit lands on the first character after it; with <Root>, 2 lands on an o inside the
    // tag name.
    struct Region {
      const char* what;
      std::string marker;
      size_t skip;
    };
    const std::vector<Region> regions = {
        {"root tag", "<Root>", 2},       {"Type", "<Type>", 6},       {"AESPass", "<AESPass>", 11},
        {"Body", "<Body>", 9},           {"Files start", "<Files>", 7}, {"Files middle", "<Files>", 20000},
        {"FilesMD5", "<FilesMD5>", 12},  {"closing tag", "</Root>", 3},
    };
    for (const auto& r : regions) {
      SCOPED_TRACE(std::to_string(type) + " " + r.what);
      const size_t at = clean.find(r.marker);
      ASSERT_NE(at, std::string::npos);
      const std::uint64_t target = at + r.skip;
      // A target past the end would never be hit, and the untouched save would then be accepted
      // for the wrong reason.
      ASSERT_LT(target, clean.size());
      ScratchDir docs;
      WriteFile(docs / "m.xml", "the previous message");
      SaveSeams corrupt;
      corrupt.beforeWrite = [target](std::uint64_t offset, std::string& bytes) {
        // The writer hands over the file in pieces, so the file position is turned into an index
        // within the piece that holds it: target 5000 in a piece of 4096 bytes starting at 4096 is
        // index 904. Flipping the lowest bit is sure to change the byte.
        if (target >= offset && target < offset + bytes.size()) bytes[size_t(target - offset)] ^= 0x01;
      };
      try {
        SaveWith(docs / "m.xml", type, friendRow, src / "data.txt", corrupt);
        ADD_FAILURE() << "the corrupted save was accepted";
      } catch (const StoreError& e) {
        // The wording is checked so that a save that fails earlier, for some unrelated cause, does
        // not pass as a caught corruption.
        EXPECT_NE(std::string(e.what()).find("reading it back"), std::string::npos) << e.what();
      }
      EXPECT_EQ(ReadFile(docs / "m.xml"), "the previous message");
      EXPECT_EQ(testing::Snapshot(docs.Path()).size(), 1u) << "a temporary file was left";
    }
  }
}

TEST(VerifiedSave, AnUntouchedWriteReplacesTheTarget) {
  const FriendRow friendRow = *ImportPublicKey(testing::DataDir() / "alice.PublicKey");
  ScratchDir src, docs, temp;
  WriteFile(src / "data.txt", Attachment());
  WriteFile(docs / "m.xml", "the previous message");
  std::uint64_t seen = 0;
  SaveSeams count;
  // Each piece must start where the last one ended. Together with the size check below, this
  // proves that the hook sees the whole file, which the corruption test depends on to reach its
  // target.
  count.beforeWrite = [&](std::uint64_t offset, std::string& bytes) {
    EXPECT_EQ(offset, seen) << "pieces out of order";
    seen += bytes.size();
  };
  EXPECT_TRUE(SaveWith(docs / "m.xml", kTypePassword, friendRow, src / "data.txt", count).empty());
  EXPECT_EQ(seen, fs::file_size(docs / "m.xml"));
  const auto m = LoadMessageFile(docs / "m.xml", temp.Path(), LoadOptions{"pw", nullptr, false});
  EXPECT_EQ(m.text, kText);
  EXPECT_TRUE(m.archiveOk);
  EXPECT_EQ(ReadFile(temp / "data.txt"), Attachment());
}

}  // namespace
}  // namespace lockleaf::store
