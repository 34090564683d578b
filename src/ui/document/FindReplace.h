// Find and replace on the editor's text as code points (line breaks are CR LF, two
// characters). A backward search runs forward in the reversed text; the search state
// remembers the last match so that repeated requests walk through all matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lockleaf::ui {

inline constexpr std::int32_t kDirectionBackward = 0;
inline constexpr std::int32_t kDirectionForward = 1;
inline constexpr std::int32_t kDirectionNone = 2;

struct FindState {
  std::int32_t FindPos = 0;  // 1-based start of the last match in the text as last searched
  std::int32_t SearchDirection = kDirectionNone;
  std::int32_t PreviousSearchDirection = kDirectionNone;
  std::u32string LastFindText;
};

struct Selection {
  std::int64_t start = 0;  // 0-based, in code points of the searched text
  std::int64_t length = 0;
  bool operator==(const Selection&) const = default;
};

// Wrapped: found again from the start (backward: from the end) after the last match.
enum class FindOutcome { Found, NotFound, NoFurther, Wrapped };

struct FindResult {
  FindOutcome outcome = FindOutcome::NotFound;
  Selection selection;  // valid when found
};

// A request from the find or the replace dialog.
FindResult FindDialogFind(FindState& state, std::u32string_view text, std::u32string_view searchText,
                          bool forward, bool caseSensitive, bool findNext);
// F3: forward, case-sensitive, with LastFindText. No message when nothing is found.
std::optional<Selection> FindNext(FindState& state, std::u32string_view text);
// Shift+F3: backward, case-sensitive, with the find dialog's current text.
std::optional<Selection> FindPrevious(FindState& state, std::u32string_view text,
                                      std::u32string_view searchText);

// The same three requests going round: where the search above would run out of matches
// after an earlier one, it starts over and answers Wrapped with the match it found then.
// NotFound only when the text holds no match at all; never NoFurther.
FindResult FindDialogFindWrapping(FindState& state, std::u32string_view text, std::u32string_view searchText,
                                  bool forward, bool caseSensitive);
FindResult FindNextWrapping(FindState& state, std::u32string_view text);
FindResult FindPreviousWrapping(FindState& state, std::u32string_view text, std::u32string_view searchText);

// 0-based starts of the matches of `pattern`, left to right without overlaps, with the
// same letter-case rule as the search (ASCII only when not case sensitive).
std::vector<std::size_t> MatchStarts(std::u32string_view text, std::u32string_view pattern, bool caseSensitive);

struct Match {
  std::size_t start = 0;
  bool wrapped = false;  // found only by starting over at the beginning
  bool operator==(const Match&) const = default;
};
// The first match starting at or after `from`, else the first one from the beginning.
std::optional<Match> NextMatchWrapping(std::u32string_view text, std::u32string_view pattern, std::size_t from,
                                       bool caseSensitive);

// Exact, left to right; an empty search text replaces nothing.
std::u32string ReplaceFirst(std::u32string_view text, std::u32string_view searchText,
                            std::u32string_view replacement);
// `count`, when given, receives the number of replacements.
std::u32string ReplaceAll(std::u32string_view text, std::u32string_view searchText,
                          std::u32string_view replacement, std::size_t* count = nullptr);

// The two information texts.
std::u32string NotFoundMessage(std::u32string_view searchText);
std::u32string NoFurtherMessage(std::u32string_view searchText);

}  // namespace lockleaf::ui
