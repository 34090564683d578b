// The search and replace rules of the editor, on code points.
#include "ui/document/FindReplace.h"

#include <algorithm>

namespace lockleaf::ui {

namespace {

std::u32string Reversed(std::u32string_view s) { return std::u32string(s.rbegin(), s.rend()); }

std::u32string AsciiLower(std::u32string_view s) {
  std::u32string out(s);
  for (char32_t& c : out) {
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
  }
  return out;
}

// 1-based position of the first occurrence of pattern in text; 0 when there is none or
// the pattern is empty.
std::int64_t Pos(std::u32string_view pattern, std::u32string_view text) {
  if (pattern.empty()) return 0;
  const auto at = text.find(pattern);
  return at == std::u32string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
}

// The tail of text from 1-based position o; empty beyond the end.
std::u32string_view TailFrom(std::u32string_view text, std::int64_t o) {
  if (o < 1) o = 1;
  if (o > static_cast<std::int64_t>(text.size())) return {};
  return text.substr(static_cast<std::size_t>(o - 1));
}

void MirrorDirection(FindState& state, std::int32_t direction, std::int64_t textLength) {
  state.PreviousSearchDirection = state.SearchDirection;
  state.SearchDirection = direction;
  const bool turned = (state.PreviousSearchDirection == kDirectionForward && direction == kDirectionBackward) ||
                      (state.PreviousSearchDirection == kDirectionBackward && direction == kDirectionForward);
  if (turned && state.FindPos != 0) {
    state.FindPos = static_cast<std::int32_t>(textLength - state.FindPos + 1);
  }
}

// One search step shared by the dialog, F3 and Shift+F3. A backward search runs in the
// reversed text; a continuation starts just past the last match, otherwise the search
// starts at the beginning.
FindResult Search(FindState& state, std::u32string_view text, std::u32string_view searchText,
                  bool forward, bool caseSensitive, bool findNext) {
  const auto n = static_cast<std::int64_t>(text.size());
  const auto l = static_cast<std::int64_t>(searchText.size());
  std::u32string reversedText, reversedSearch;
  std::u32string_view t = text, p = searchText;
  if (forward) {
    MirrorDirection(state, kDirectionForward, n);
  } else {
    reversedText = Reversed(text);
    reversedSearch = Reversed(searchText);
    t = reversedText;
    p = reversedSearch;
    MirrorDirection(state, kDirectionBackward, n);
  }
  const bool continuation = findNext && state.FindPos != 0;
  std::int64_t o = 1;
  std::u32string_view h = t;
  if (continuation) {
    o = l + state.FindPos;
    h = TailFrom(t, o);
  }
  const std::int64_t found = caseSensitive ? Pos(p, h) : Pos(AsciiLower(p), AsciiLower(h));
  state.FindPos = found > 0 ? static_cast<std::int32_t>(found + o - 1) : 0;

  FindResult result;
  if (found > 0) {
    result.outcome = FindOutcome::Found;
    result.selection.start = forward ? state.FindPos - 1 : n - state.FindPos - l + 1;
    result.selection.length = l;
  } else {
    result.outcome = continuation ? FindOutcome::NoFurther : FindOutcome::NotFound;
  }
  return result;
}

// A search that ran out after an earlier match has left FindPos at 0, so running it once
// more starts over. The retry is part of the same request: it must not count as a
// direction change of its own.
template <class Step>
FindResult GoRound(FindState& state, Step step) {
  FindResult result = step();
  if (result.outcome != FindOutcome::NoFurther) return result;
  const std::int32_t previous = state.PreviousSearchDirection;
  result = step();
  state.PreviousSearchDirection = previous;
  if (result.outcome == FindOutcome::Found) {
    result.outcome = FindOutcome::Wrapped;
  } else {
    result.outcome = FindOutcome::NotFound;
  }
  return result;
}

std::optional<Selection> FoundSelection(const FindResult& result) {
  if (result.outcome != FindOutcome::Found) return std::nullopt;
  return result.selection;
}

}  // namespace

FindResult FindDialogFind(FindState& state, std::u32string_view text, std::u32string_view searchText,
                          bool forward, bool caseSensitive, bool findNext) {
  const FindResult result = Search(state, text, searchText, forward, caseSensitive, findNext);
  state.LastFindText = std::u32string(searchText);
  return result;
}

std::optional<Selection> FindNext(FindState& state, std::u32string_view text) {
  // Search leaves LastFindText alone, so it can be searched for in place.
  return FoundSelection(Search(state, text, state.LastFindText, true, true, true));
}

std::optional<Selection> FindPrevious(FindState& state, std::u32string_view text,
                                      std::u32string_view searchText) {
  return FoundSelection(Search(state, text, searchText, false, true, true));
}

FindResult FindDialogFindWrapping(FindState& state, std::u32string_view text, std::u32string_view searchText,
                                  bool forward, bool caseSensitive) {
  const FindResult result =
      GoRound(state, [&] { return Search(state, text, searchText, forward, caseSensitive, true); });
  state.LastFindText = std::u32string(searchText);
  return result;
}

FindResult FindNextWrapping(FindState& state, std::u32string_view text) {
  return GoRound(state, [&] { return Search(state, text, state.LastFindText, true, true, true); });
}

FindResult FindPreviousWrapping(FindState& state, std::u32string_view text, std::u32string_view searchText) {
  return GoRound(state, [&] { return Search(state, text, searchText, false, true, true); });
}

namespace {

// The text and the pattern as a search compares them: ASCII letters folded
// unless case counts. The views may point into the folded copies it holds.
struct Compared {
  Compared(std::u32string_view t, std::u32string_view p, bool caseSensitive) : text(t), pattern(p) {
    if (caseSensitive) return;
    lowerText = AsciiLower(t);
    lowerPattern = AsciiLower(p);
    text = lowerText;
    pattern = lowerPattern;
  }
  Compared(const Compared&) = delete;
  Compared& operator=(const Compared&) = delete;
  std::u32string lowerText, lowerPattern;
  std::u32string_view text, pattern;
};

}  // namespace

std::vector<std::size_t> MatchStarts(std::u32string_view text, std::u32string_view pattern, bool caseSensitive) {
  std::vector<std::size_t> starts;
  if (pattern.empty()) return starts;
  const Compared c(text, pattern, caseSensitive);
  text = c.text;
  pattern = c.pattern;
  for (auto at = text.find(pattern); at != std::u32string_view::npos; at = text.find(pattern, at + pattern.size())) {
    starts.push_back(at);
  }
  return starts;
}

std::optional<Match> NextMatchWrapping(std::u32string_view text, std::u32string_view pattern, std::size_t from,
                                       bool caseSensitive) {
  if (pattern.empty()) return std::nullopt;
  const Compared c(text, pattern, caseSensitive);
  text = c.text;
  pattern = c.pattern;
  if (const auto at = text.find(pattern, std::min(from, text.size())); at != std::u32string_view::npos) {
    return Match{at, false};
  }
  if (const auto at = text.find(pattern); at != std::u32string_view::npos) return Match{at, true};
  return std::nullopt;
}

std::u32string ReplaceFirst(std::u32string_view text, std::u32string_view searchText,
                            std::u32string_view replacement) {
  std::u32string out(text);
  if (searchText.empty()) return out;
  const auto at = out.find(searchText);
  if (at != std::u32string::npos) out.replace(at, searchText.size(), replacement);
  return out;
}

std::u32string ReplaceAll(std::u32string_view text, std::u32string_view searchText,
                          std::u32string_view replacement, std::size_t* count) {
  if (count != nullptr) *count = 0;
  if (searchText.empty()) return std::u32string(text);
  std::u32string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (;;) {
    const auto at = text.find(searchText, from);
    if (at == std::u32string_view::npos) break;
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + searchText.size();
    if (count != nullptr) ++*count;
  }
  out.append(text.substr(from));
  return out;
}

std::u32string NotFoundMessage(std::u32string_view searchText) {
  return U"Could not find \"" + std::u32string(searchText) + U"\" in Memo.";
}

std::u32string NoFurtherMessage(std::u32string_view searchText) {
  return U"There are no further occurences of \"" + std::u32string(searchText) + U"\" in Memo.";
}

}  // namespace lockleaf::ui
