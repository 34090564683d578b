// The attachment archive: packing files into a ZIP work file and extracting a
// ZIP work file safely into the temporary folder, both streamed through libarchive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "store/MessageFile.h"

namespace lockleaf::store {

// Writes the archive to the empty file open on archiveFd; entries are named
// after the files' name parts, in order. Entries whose sample does not
// compress are stored, the others deflated. Throws StoreError when a file
// cannot be read or the archive cannot be written.
void WriteAttachmentArchive(std::span<const std::filesystem::path> files, int archiveFd);

struct ExtractionResult {
  std::vector<ExtractedAttachment> extracted;  // archive order
  std::string error;                           // empty when the archive read to its end
};

// Extracts the regular-file entries of the archive open on archiveFd into
// folder, replacing files that were there before; every file written is 0600.
// A name that an earlier entry of the same archive took is written as
// "name (2).ext", "name (3).ext"... Entries that are links, that are absolute
// or climb out with "..", or whose path runs through a link are skipped.
// Nothing is written when the declared sizes of the entries would leave less
// than freeSpaceReserve bytes free on folder's file system; extraction stops
// with an error when an entry holds more than its header declares or the
// written total reaches that limit.
ExtractionResult ExtractAttachmentArchive(int archiveFd, const std::filesystem::path& folder, bool digest,
                                          std::uint64_t freeSpaceReserve);

}  // namespace lockleaf::store
