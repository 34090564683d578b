// Find and replace rules on code points: matches, messages, direction changes, F3 and
// Shift+F3, the searches that go round the end, the match lists that the marks use, and
// the replace actions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ui/document/FindReplace.h"

namespace lockleaf::ui {
namespace {

// One dialog request: what it asks and what it must give.
struct Request {
  // The tests also expect this text back in state.LastFindText, whether or not the request found a
  // match.
  std::u32string search;
  bool forward = true;
  bool caseSensitive = false;
  FindOutcome outcome;
  // Requests that expect no match leave these two at -1 and 0, and the tests do not compare the
  // selection then.
  std::int64_t start = -1;  // expected selection when found
  std::int64_t length = 0;
};

// Shared by the plain and the wrapping suite. The requests of a row run on one FindState, so a row
// reads as a sequence: what a request must give depends on where the ones before it left the
// position, and reordering them changes the expected values.
struct FindCase {
  const char* name;
  std::u32string text;
  std::vector<Request> requests;  // run in order on one search state
};

class FindDialogCases : public ::testing::TestWithParam<FindCase> {};

// The state lives outside the loop on purpose: it carries position, direction and last search text
// from one request to the next, as repeated presses in one dialog would.
TEST_P(FindDialogCases, RequestsGiveTheExpectedSelectionsAndMessages) {
  FindState state;
  int step = 0;
  for (const Request& r : GetParam().requests) {
    const FindResult result = FindDialogFind(state, GetParam().text, r.search, r.forward, r.caseSensitive, true);
    EXPECT_EQ(result.outcome, r.outcome) << "request " << step;
    if (r.outcome == FindOutcome::Found) {
      EXPECT_EQ(result.selection, (Selection{r.start, r.length})) << "request " << step;
    } else {
      // Both failing outcomes must put the position back to 0. That reset is what lets the request
      // after a "no further" result begin a new round.
      EXPECT_EQ(state.FindPos, 0) << "request " << step;
    }
    // Checked after misses as well, because FindNext takes no search text of its own and relies on
    // this one.
    EXPECT_EQ(state.LastFindText, r.search);
    ++step;
  }
}

// NF is expected where the text has no match to offer at all, NM where earlier requests have
// already used up the matches.
constexpr auto F = FindOutcome::Found;
constexpr auto NF = FindOutcome::NotFound;
constexpr auto NM = FindOutcome::NoFurther;

// Positions count code points from 0. In "a\r\nb\r\nb" each break takes two, so the letters b are
// at 3 and 6; the emoji takes one, so "one" after it and a space starts at 2. In the first row the
// third request runs out after the matches at 0 and 8 and resets the position, so the fourth finds
// 0 again. In "abab", turning backward right after the match at 2 gives NM, while the wrapping
// suite expects the same turn to go round.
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

// FindNext reports a miss only by an empty optional and a position back at 0, with no outcome that
// could lead to a message. After the dialog has selected 0, the calls give 4, then nothing, then 0
// again.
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

// The text is put straight into the state, without a dialog search, so no case option is involved:
// "ABC" must miss "abc" by FindNext's own rule.
TEST(FindNext, IsAlwaysCaseSensitive) {
  FindState state;
  state.LastFindText = U"ABC";
  EXPECT_FALSE(FindNext(state, U"abc").has_value());
}

// Unlike FindNext, this takes the search text as an argument, so it works on a fresh state and
// starts from the end of the text: 8, then 0, then nothing.
TEST(FindPrevious, WalksBackwardWithTheGivenText) {
  FindState state;
  const std::u32string text = U"one two one";
  EXPECT_EQ(FindPrevious(state, text, U"one"), (Selection{8, 3}));
  EXPECT_EQ(FindPrevious(state, text, U"one"), (Selection{0, 3}));
  EXPECT_FALSE(FindPrevious(state, text, U"one").has_value());
  // The direction stays backward even after the miss, so a later search on this state can tell
  // which way the stored position was reached.
  EXPECT_EQ(state.SearchDirection, kDirectionBackward);
}

// The forward matches are at 0 and 3. Going back must give 0: neither the selected match at 3
// again nor the one at 6 that a start from the end would give.
TEST(FindPrevious, AfterAForwardMatchContinuesBeforeIt) {
  FindState state;
  const std::u32string text = U"ab ab ab";
  FindDialogFind(state, text, U"ab", true, true, true);
  FindDialogFind(state, text, U"ab", true, true, true);  // selects 3..4
  EXPECT_EQ(FindPrevious(state, text, U"ab"), (Selection{0, 2}));
}

// The same requests through the searches that go round: the request that ran out of
// matches selects the first one again instead.
class WrappingCases : public ::testing::TestWithParam<FindCase> {};

// Wrapped comes with a selection just as Found does, so the selection is skipped for NotFound
// alone.
TEST_P(WrappingCases, RequestsGoRoundInsteadOfRunningOut) {
  FindState state;
  int step = 0;
  for (const Request& r : GetParam().requests) {
    const FindResult result = FindDialogFindWrapping(state, GetParam().text, r.search, r.forward, r.caseSensitive);
    EXPECT_EQ(result.outcome, r.outcome) << "request " << step;
    if (r.outcome != FindOutcome::NotFound) {
      EXPECT_EQ(result.selection, (Selection{r.start, r.length})) << "request " << step;
    }
    EXPECT_EQ(state.LastFindText, r.search);
    ++step;
  }
}

constexpr auto W = FindOutcome::Wrapped;

// A wrapped match counts as the new position: in the first row the request after the wrap to 0
// goes on to 8. A new search text does not restart the search either. In "One one" the last match
// is at 4, so "ONE" without case finds nothing after it and comes round to 0 as Wrapped; a restart
// would have given Found at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrappingCases,
    ::testing::Values(
        FindCase{"ForwardGoesBackToTheFirst",
                 U"one two one",
                 {{U"one", true, false, F, 0, 3}, {U"one", true, false, F, 8, 3}, {U"one", true, false, W, 0, 3},
                  {U"one", true, false, F, 8, 3}}},
        FindCase{"BackwardGoesBackToTheLast",
                 U"one two one",
                 {{U"one", false, false, F, 8, 3}, {U"one", false, false, F, 0, 3}, {U"one", false, false, W, 8, 3},
                  {U"one", false, false, F, 0, 3}}},
        FindCase{"ASingleMatchIsFoundAgain", U"x one x", {{U"one", true, true, F, 2, 3}, {U"one", true, true, W, 2, 3}}},
        FindCase{"NoMatchAnywhereIsNotFound", U"one two", {{U"three", true, false, NF}, {U"three", true, false, NF}}},
        FindCase{"AnotherSearchTextContinuesFromTheLastMatch",
                 U"One one",
                 {{U"one", true, true, F, 4, 3}, {U"one", true, true, W, 4, 3}, {U"ONE", true, false, W, 0, 3}}},
        FindCase{"TurningAfterTheLastMatchGoesRoundToTheEnd",
                 U"abab",
                 {{U"ab", true, false, F, 0, 2}, {U"ab", true, false, F, 2, 2}, {U"ab", false, false, W, 2, 2},
                  {U"ab", false, false, F, 0, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The document changes between the two calls, so the state still holds a position behind a match
// that no longer exists. Going round must then search the whole text, and an empty round is
// reported as NotFound with the position reset.
TEST(FindWrapping, AMatchThatWentAwayIsNotFoundRatherThanNoFurther) {
  FindState state;
  ASSERT_EQ(FindDialogFindWrapping(state, U"one", U"one", true, true).outcome, FindOutcome::Found);
  EXPECT_EQ(FindDialogFindWrapping(state, U"two", U"one", true, true).outcome, FindOutcome::NotFound);
  EXPECT_EQ(state.FindPos, 0);
}

// The backward half uses its own state, since position and direction left by the forward calls
// would change where it starts. In "abc abc" forward goes 0, 4, round to 0, and backward goes 4,
// 0, round to 4.
TEST(FindWrapping, F3AndShiftF3GoRound) {
  FindState state;
  const std::u32string text = U"abc abc";
  EXPECT_EQ(FindNextWrapping(state, text).outcome, FindOutcome::NotFound);  // nothing searched yet
  FindDialogFindWrapping(state, text, U"abc", true, true);
  EXPECT_EQ(FindNextWrapping(state, text).selection, (Selection{4, 3}));
  const FindResult round = FindNextWrapping(state, text);
  EXPECT_EQ(round.outcome, FindOutcome::Wrapped);
  EXPECT_EQ(round.selection, (Selection{0, 3}));

  FindState back;
  EXPECT_EQ(FindPreviousWrapping(back, text, U"abc").selection, (Selection{4, 3}));
  EXPECT_EQ(FindPreviousWrapping(back, text, U"abc").selection, (Selection{0, 3}));
  const FindResult backRound = FindPreviousWrapping(back, text, U"abc");
  EXPECT_EQ(backRound.outcome, FindOutcome::Wrapped);
  EXPECT_EQ(backRound.selection, (Selection{4, 3}));
}

// The starts are code point indexes into the text as given, in ascending order.
struct MatchStartsCase {
  std::u32string text, pattern;
  bool caseSensitive;
  std::vector<std::size_t> starts;
};

class MatchStartsCases : public ::testing::TestWithParam<MatchStartsCase> {};

TEST_P(MatchStartsCases, ListsTheMatchesTheSearchWouldVisit) {
  const MatchStartsCase& c = GetParam();
  EXPECT_EQ(MatchStarts(c.text, c.pattern, c.caseSensitive), c.starts);
}

// A match uses up its characters: in "aaaaa" the search for "aa" takes 0 and 2, and the single
// letter left at 4 is too short. Ignoring case folds ASCII only, so in the third row the two
// umlauts at 0 and 1 are passed over and A at 2 and a at 4 match. An empty pattern gives no starts
// rather than one at each position.
INSTANTIATE_TEST_SUITE_P(Cases, MatchStartsCases,
                         ::testing::Values(MatchStartsCase{U"banana", U"a", true, {1, 3, 5}},
                                           MatchStartsCase{U"aaaaa", U"aa", true, {0, 2}},  // no overlaps
                                           MatchStartsCase{U"\u00C4\u00E4A a", U"a", false, {2, 4}},
                                           MatchStartsCase{U"Aa", U"a", true, {1}},
                                           MatchStartsCase{U"a\r\nb\r\n", U"\r\n", true, {1, 4}},
                                           MatchStartsCase{U"abc", U"", false, {}}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// In the expected match the first value is its start and the second tells whether the search went
// round; nullopt means no match in the whole text.
struct NextMatchCase {
  std::u32string text, pattern;
  std::size_t from;
  bool caseSensitive;
  std::optional<Match> match;
};

class NextMatchCases : public ::testing::TestWithParam<NextMatchCase> {};

TEST_P(NextMatchCases, FindsFromThePositionOrGoesRound) {
  const NextMatchCase& c = GetParam();
  EXPECT_EQ(NextMatchWrapping(c.text, c.pattern, c.from, c.caseSensitive), c.match);
}

// The start position is inclusive: from 3 the match at 3 is taken, from 4 the search goes round to
// 0. A position past the end, such as 10 in a text of two, is allowed and goes round too. In "aaa"
// from 1 the match at 1 counts, although MatchStarts, stepping from 0, would list only 0.
INSTANTIATE_TEST_SUITE_P(Cases, NextMatchCases,
                         ::testing::Values(NextMatchCase{U"ab ab", U"ab", 1, true, Match{3, false}},
                                           NextMatchCase{U"ab ab", U"ab", 3, true, Match{3, false}},
                                           NextMatchCase{U"ab ab", U"ab", 4, true, Match{0, true}},
                                           NextMatchCase{U"ab", U"ab", 10, true, Match{0, true}},
                                           NextMatchCase{U"aaa", U"aa", 1, true, Match{1, false}},
                                           NextMatchCase{U"xAB", U"ab", 0, false, Match{1, false}},
                                           NextMatchCase{U"xAB", U"ab", 0, true, std::nullopt},
                                           NextMatchCase{U"ab", U"", 0, true, std::nullopt}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The last two fields are the whole text expected after replacing the first match and after
// replacing them all.
struct ReplaceCase {
  std::u32string text, search, replacement, first, all;
};

class ReplaceCases : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceCases, FirstAndAll) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(ReplaceFirst(c.text, c.search, c.replacement), c.first);
  EXPECT_EQ(ReplaceAll(c.text, c.search, c.replacement), c.all);
}

// Replaced text is not searched again: "aba" with a replaced by "aa" becomes "aabaa", where a
// rescan would keep finding its own output. An empty search text leaves the document unchanged,
// and a line break is replaced as a pair, so "\r\n" becomes one space.
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceCases,
                         ::testing::Values(ReplaceCase{U"banana", U"a", U"b", U"bbnana", U"bbnbnb"},
                                           ReplaceCase{U"aaaa", U"aa", U"b", U"baa", U"bb"},  // no overlaps
                                           ReplaceCase{U"Aa", U"a", U"x", U"Ax", U"Ax"},      // case counts
                                           ReplaceCase{U"abc", U"", U"x", U"abc", U"abc"},
                                           ReplaceCase{U"x\r\ny", U"\r\n", U" ", U"x y", U"x y"},
                                           ReplaceCase{U"aba", U"a", U"aa", U"aaba", U"aabaa"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// The messages are compared in full, with the search text quoted in the case it was typed in.
TEST(FindMessages, QuoteTheSearchText) {
  EXPECT_EQ(NotFoundMessage(U"ONE"), U"Could not find \"ONE\" in Memo.");
  EXPECT_EQ(NoFurtherMessage(U"one"), U"There are no further occurences of \"one\" in Memo.");
}

}  // namespace
}  // namespace lockleaf::ui
