// Text that came from a file (nicknames, user names, names inside archives),
// made fit for a terminal line: a hostile name can neither break the line,
// forge the next one, send terminal escapes nor turn the line around.
#pragma once

#include <string>
#include <string_view>

namespace lockleaf::cli {

// Tab, LF and CR as \t, \n and \r; the other C0 controls, DEL and every byte
// outside well-formed UTF-8 as \xNN; C1 controls and bidirectional controls
// as \u{NNNN}; the backslash as \\, so that every escape reads one way.
// Everything else passes as it is.
std::string Printable(std::string_view text);

}  // namespace lockleaf::cli
