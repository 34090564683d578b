// Text that came from someone else's file (nicknames, user names, names inside
// archives), made safe to show: a hostile name can neither break a line, forge the
// next one, send terminal escapes nor turn the text around on screen.
#pragma once

#include <string>
#include <string_view>

namespace lockleaf::store {

// Tab, LF and CR as \t, \n and \r; the other C0 controls, DEL and every byte outside
// well-formed UTF-8 as \xNN; C1 controls and bidirectional controls as \u{NNNN}.
// With escapeBackslash the backslash reads \\, so that every escape reads one way (a
// terminal line); a window shows a backslash as it is. Everything else passes as it is.
std::string VisibleText(std::string_view text, bool escapeBackslash);

}  // namespace lockleaf::store
