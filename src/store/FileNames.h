// File names built from outside input: a nickname reduced to a safe file name,
// the names under which sent messages and exported friends' keys are written,
// and the names archive entries are given on the file system.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lockleaf::store {

// The nickname with every character that a file name cannot hold (path
// separators, control characters, reserved characters of other systems)
// replaced by "_", and without bidirectional and C1 controls; never empty,
// ".", ".." or longer than 120 bytes.
std::string SafeFileName(std::string_view nickname);

// Local time as "yyyy-mm-dd hh-nn-ss.zzz".
std::string FileTimeStamp(std::chrono::system_clock::time_point when);

// folder / "Message-to-" + safe nickname + "[" + time stamp + "].xml".
std::filesystem::path SentMessagePath(const std::filesystem::path& folder, std::string_view nickname,
                                      std::chrono::system_clock::time_point when);
// folder / safe nickname + "[" + time stamp + "].PublicKey".
std::filesystem::path ExportedKeyPath(const std::filesystem::path& folder, std::string_view nickname,
                                      std::chrono::system_clock::time_point when);

// The same names at the current time, read anew until the name is not taken
// (two rows of one nickname within one millisecond must not overwrite each other).
std::filesystem::path NewSentMessagePath(const std::filesystem::path& folder, std::string_view nickname);
std::filesystem::path NewExportedKeyPath(const std::filesystem::path& folder, std::string_view nickname);

// True when bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF).
bool IsWellFormedUtf8(std::string_view bytes);

// The stored name of an archive entry as it may appear on the file system:
// every byte that is not part of well-formed UTF-8, and NUL, becomes "%XX"
// (two upper-case hex digits), so the name stays visible and keeps the
// bytes it had. A well-formed name comes back byte for byte; a "%" that was
// stored stays as it is (a name that then equals another one is numbered
// like any name that is taken).
std::string VisibleEntryName(std::string_view stored);

// A name for messages: VisibleEntryName with control characters written as
// "%XX" as well, so that a name cannot steer a terminal.
std::string QuotedEntryName(std::string_view stored);

// The name given to the k-th file of one name in a folder, k >= 2:
// "name (k).ext", the number before the last extension, the stem cut at a
// character boundary so that the whole fits in maxBytes. An extension longer
// than half of maxBytes counts as part of the stem.
std::string NumberedName(std::string_view leaf, int k, std::size_t maxBytes = 255);

// The name cut to maxBytes at a character boundary.
std::string CutName(std::string_view name, std::size_t maxBytes);

}  // namespace lockleaf::store
