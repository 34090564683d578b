// Find and replace on the editor's text as code points (line breaks are CR LF, two
// characters). A backward search runs forward in the reversed text; the search state
// remembers the last match so that repeated requests walk through all matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

enum class FindOutcome { Found, NotFound, NoFurther };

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
