// Find and replace rules on code points: matches, messages, direction changes, F3 and
// Shift+F3, and the replace actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/document/FindReplace.h"

namespace lockleaf::ui {
namespace {

// One dialog request: what it asks and what it must give.
struct Request {
  std::u32string search;
  bool forward = true;
  bool caseSensitive = false;
  FindOutcome outcome;
  std::int64_t start = -1;  // expected selection when found
  std::int64_t length = 0;
};

struct FindCase {
  const char* name;
  std::u32string text;
  std::vector<Request> requests;  // run in order on one search state
};

class FindDialogCases : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindDialogCases, RequestsGiveTheExpectedSelectionsAndMessages) {
  FindState state;
  int step = 0;
  for (const Request& r : GetParam().requests) {
    const FindResult result = FindDialogFind(state, GetParam().text, r.search, r.forward, r.caseSensitive, true);
    EXPECT_EQ(result.outcome, r.outcome) << "request " << step;
    if (r.outcome == FindOutcome::Found) {
      EXPECT_EQ(result.selection, (Selection{r.start, r.length})) << "request " << step;
    } else {
      EXPECT_EQ(state.FindPos, 0) << "request " << step;
    }
    EXPECT_EQ(state.LastFindText, r.search);
    ++step;
  }
}

constexpr auto F = FindOutcome::Found;
constexpr auto NF = FindOutcome::NotFound;
constexpr auto NM = FindOutcome::NoFurther;

INSTANTIATE_TEST_SUITE_P(
    Cases, FindDialogCases,
    ::testing::Values(
        FindCase{"ForwardCyclesWithOneMessageBetweenRounds",
                 U"one two one",
                 {{U"one", true, false, F, 0, 3}, {U"one", true, false, F, 8, 3}, {U"one", true, false, NM},
                  {U"one", true, false, F, 0, 3}}},
        FindCase{"CaseInsensitiveByDefault", U"one two one", {{U"ONE", true, false, F, 0, 3}}},
        FindCase{"CaseSensitiveMisses", U"one two one", {{U"ONE", true, true, NF}}},
        FindCase{"LowerCasingIsAsciiOnly", U"\u00C4pfel", {{U"\u00E4pfel", true, false, NF}}},
        FindCase{"BackwardFindsFromTheEnd",
                 U"one two one",
                 {{U"one", false, false, F, 8, 3}, {U"one", false, false, F, 0, 3}, {U"one", false, false, NM}}},
        FindCase{"TurningRightAfterAMatchMirrorsThePosition",
                 U"abab",
                 {{U"ab", true, false, F, 0, 2}, {U"ab", true, false, F, 2, 2}, {U"ab", false, false, NM}}},
        FindCase{"BackwardPatternIsReversedToo", U"xabcx abc", {{U"abc", false, true, F, 6, 3}}},
        FindCase{"LineBreaksAreTwoCharacters", U"a\r\nb\r\nb", {{U"b", true, true, F, 3, 1}, {U"b", true, true, F, 6, 1}}},
        FindCase{"EmojiCountsAsOneCharacter", U"\U0001F600 one", {{U"one", true, true, F, 2, 3}}},
        FindCase{"EmptySearchFindsNothing", U"abc", {{U"", true, true, NF}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FindNext, UsesTheLastDialogTextAndStartsOverSilently) {
  FindState state;
  EXPECT_FALSE(FindNext(state, U"abc abc").has_value());  // nothing searched yet
  FindDialogFind(state, U"abc abc", U"abc", true, true, true);
  const auto second = FindNext(state, U"abc abc");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, (Selection{4, 3}));
  EXPECT_FALSE(FindNext(state, U"abc abc").has_value());
  EXPECT_EQ(state.FindPos, 0);
  EXPECT_EQ(FindNext(state, U"abc abc"), (Selection{0, 3}));
}

TEST(FindNext, IsAlwaysCaseSensitive) {
  FindState state;
  state.LastFindText = U"ABC";
  EXPECT_FALSE(FindNext(state, U"abc").has_value());
}

TEST(FindPrevious, WalksBackwardWithTheGivenText) {
  FindState state;
  const std::u32string text = U"one two one";
  EXPECT_EQ(FindPrevious(state, text, U"one"), (Selection{8, 3}));
  EXPECT_EQ(FindPrevious(state, text, U"one"), (Selection{0, 3}));
  EXPECT_FALSE(FindPrevious(state, text, U"one").has_value());
  EXPECT_EQ(state.SearchDirection, kDirectionBackward);
}

TEST(FindPrevious, AfterAForwardMatchContinuesBeforeIt) {
  FindState state;
  const std::u32string text = U"ab ab ab";
  FindDialogFind(state, text, U"ab", true, true, true);
  FindDialogFind(state, text, U"ab", true, true, true);  // selects 3..4
  EXPECT_EQ(FindPrevious(state, text, U"ab"), (Selection{0, 2}));
}

struct ReplaceCase {
  std::u32string text, search, replacement, first, all;
};

class ReplaceCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceCases, FirstAndAll) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceFirst(c.text, c.search, c.replacement), c.first);
  EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.all);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplaceCases,
                         ::testing::Values(ReplaceCase{U"banana", U"a", U"b", U"bbnana", U"bbnbnb"},
                                           ReplaceCase{U"aaaa", U"aa", U"b", U"baa", U"bb"},  // no overlaps
                                           ReplaceCase{U"Aa", U"a", U"x", U"Ax", U"Ax"},      // case counts
                                           ReplaceCase{U"abc", U"", U"x", U"abc", U"abc"},
                                           ReplaceCase{U"x\r\ny", U"\r\n", U" ", U"x y", U"x y"},
                                           ReplaceCase{U"aba", U"a", U"aa", U"aaba", U"aabaa"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(FindMessages, QuoteTheSearchText) {
  EXPECT_EQ(NotFoundMessage(U"ONE"), U"Could not find \"ONE\" in Memo.");
  EXPECT_EQ(NoFurtherMessage(U"one"), U"There are no further occurences of \"one\" in Memo.");
}

}  // namespace
}  // namespace lockleaf::ui
