// Escaping of outside text for terminal output.
#include "TerminalText.h"

#include "store/VisibleText.h"

namespace lockleaf::cli {

std::string Printable(std::string_view text) { return store::VisibleText(text, /*escapeBackslash=*/true); }

}  // namespace lockleaf::cli
