// Rules for the names that people give themselves and that travel in key
// files: a name must read the same everywhere it is shown, so it may hold no
// control character and nothing that reorders the text around it; friends
// are told apart by their names in one normal form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lockleaf::store {

// C0 controls (tab and line breaks included), DEL and the C1 controls.
bool IsControlCharacter(std::int32_t codePoint) noexcept;
// The bidirectional embeddings, overrides and isolates (U+202A-U+202E,
// U+2066-U+2069) and the three direction marks (U+061C, U+200E, U+200F):
// invisible, yet they change how the text around them is shown.
bool IsBidiControl(std::int32_t codePoint) noexcept;

// Why the text cannot be a user name, or empty when it can: it must be UTF-8
// and hold no control character and no bidirectional embedding, override or
// isolate (a direction mark is allowed: right-to-left names need it).
// For the CLI's set-username and the receiver settings window alike.
std::string UserNameProblem(std::string_view name);

// The nickname without bidirectional controls and C1 controls, and with "_"
// for every byte that is not part of well-formed UTF-8: the base of a file
// name that must look like what it is.
std::string WithoutHiddenControls(std::string_view nickname);

// True when both nicknames are the same text in NFC: a name typed on one
// system finds the friend stored from another.
bool SameNickname(std::string_view a, std::string_view b);

// "U+202E": how a code point is named in messages.
std::string CodePointName(std::int32_t codePoint);

}  // namespace lockleaf::store
