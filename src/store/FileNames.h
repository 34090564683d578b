// File names built from outside input: a nickname reduced to a safe file name,
// and the names under which sent messages and exported friends' keys are written.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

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

// Where an archive entry of that name goes inside folder: nothing when the
// name is absolute, climbs out with "..", names a folder, or when an existing
// part of the path is a link or not a folder (writing there would leave folder).
std::optional<std::filesystem::path> ArchiveEntryPath(const std::filesystem::path& folder,
                                                      std::string_view entryName);

// ArchiveEntryPath with the entry's folders made inside folder, checked again
// afterwards (a folder that appeared meanwhile may be a link). ec tells when
// the folders could not be made; the place is still returned then.
std::optional<std::filesystem::path> MakeArchiveEntryPlace(const std::filesystem::path& folder,
                                                           std::string_view entryName, std::error_code& ec);

}  // namespace lockleaf::store
