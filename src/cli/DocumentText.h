// The document text that save and send store: UTF-8, as the editor holds it,
// taken from the file unchanged or converted from the encoding the user names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lockleaf::cli {

// The text file's bytes when they are UTF-8. Bytes that are not UTF-8 are
// refused (CommandError naming the first bad byte and its offset) unless
// fromEncoding says what they are: "latin1" (ISO 8859-1) or "windows-1252",
// converted to UTF-8, or "utf-8". A conversion that was asked for on a text
// that is UTF-8 already still happens, with a notice about it.
std::string ReadUtf8DocumentText(const std::string& textFile, const std::optional<std::string>& fromEncoding,
                                 std::vector<std::string>& notices);

}  // namespace lockleaf::cli
