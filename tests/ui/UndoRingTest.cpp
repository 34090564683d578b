// The undo ring's rules: capacity, the empty base snapshot, wrapping, and redo after undo.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/model/CircularArray.h"

namespace lockleaf::ui {
namespace {

using Ring = TCircularArray<TElement>;

void AddTexts(Ring& ring, int count) {
  for (int i = 1; i <= count; ++i) {
    char text[16];
    std::snprintf(text, sizeof text, "t%d", i);
    ring.Add(TElement{text});
  }
}

// Undo as far as the ring allows; the texts seen, in order.
std::vector<std::string> UndoAll(Ring& ring) {
  std::vector<std::string> seen;
  while (ring.CanUndo()) seen.push_back(ring.Undo().Text);
  return seen;
}

TEST(UndoRing, FreshRingHoldsOnlyTheEmptyBase) {
  Ring ring(100);
  EXPECT_EQ(ring.Current(), 0);
  EXPECT_EQ(ring.Head(), 0);
  EXPECT_TRUE(ring.IsEmpty());
  EXPECT_FALSE(ring.CanUndo());
  EXPECT_FALSE(ring.CanRedo());
}

TEST(UndoRing, UndoStopsAtTheEmptyBaseAndRedoReturns) {
  Ring ring(100);
  for (const char* t : {"a", "ab", "abc"}) ring.Add(TElement{t});
  EXPECT_EQ(UndoAll(ring), (std::vector<std::string>{"ab", "a", ""}));
  EXPECT_FALSE(ring.CanUndo());
  ASSERT_TRUE(ring.CanRedo());
  std::vector<std::string> redone;
  while (ring.CanRedo()) redone.push_back(ring.Redo().Text);
  EXPECT_EQ(redone, (std::vector<std::string>{"a", "ab", "abc"}));
}

TEST(UndoRing, AddAfterUndoDropsTheRedoBranch) {
  Ring ring(100);
  AddTexts(ring, 3);
  ring.Undo();
  ring.Add(TElement{"new"});
  EXPECT_FALSE(ring.CanRedo());
  EXPECT_EQ(ring.Head(), ring.Current());
  EXPECT_EQ(ring.Undo().Text, "t2");
}

struct WrapCase {
  int recorded;
  std::string oldest;  // the last text undo reaches
};

class UndoRingWrap : public ::testing::TestWithParam<WrapCase> {};

// Once the ring has wrapped, undo stops at the oldest kept slot after 99 steps and never
// comes round to the newest snapshot.
TEST_P(UndoRingWrap, UndoStopsAtTheOldestKeptSnapshot) {
  Ring ring(100);
  AddTexts(ring, GetParam().recorded);
  const std::vector<std::string> seen = UndoAll(ring);
  ASSERT_EQ(seen.size(), 99u);
  EXPECT_EQ(seen.back(), GetParam().oldest);
  EXPECT_EQ(ring.Current(), (ring.Head() + 1) % ring.Size());
  EXPECT_TRUE(ring.CanRedo());
}

INSTANTIATE_TEST_SUITE_P(Cases, UndoRingWrap,
                         ::testing::Values(WrapCase{99, ""},  // base in slot 0 is the oldest
                                           WrapCase{150, "t51"}, WrapCase{199, "t100"}, WrapCase{250, "t151"}),
                         [](const auto& info) { return "Recorded" + std::to_string(info.param.recorded); });

TEST(UndoRing, BeforeWrappingUndoStopsAtTheBase) {
  Ring ring(100);
  AddTexts(ring, 50);
  const std::vector<std::string> seen = UndoAll(ring);
  ASSERT_EQ(seen.size(), 50u);
  EXPECT_EQ(seen.back(), "");
}

// An empty text in the middle of the ring (everything cut) is a step like any other:
// undo goes through it to the text before, down to the first slot.
TEST(UndoRing, EmptySnapshotInTheMiddleIsAStepLikeAnyOther) {
  Ring ring(10);
  ring.Add(TElement{"a"});
  ring.Add(TElement{""});
  ring.Add(TElement{"b"});
  EXPECT_EQ(UndoAll(ring), (std::vector<std::string>{"", "a", ""}));
}

// A history that starts from a loaded text stops there, never at an empty editor.
TEST(UndoRing, ReplacedFirstSlotIsTheFloor) {
  Ring ring(10);
  ring.ReplaceFirst(TElement{"loaded"});
  ring.Add(TElement{"edited"});
  EXPECT_EQ(UndoAll(ring), (std::vector<std::string>{"loaded"}));
  EXPECT_FALSE(ring.CanUndo());
}

}  // namespace
}  // namespace lockleaf::ui
