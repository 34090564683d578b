// The attachment archive: packing files into a ZIP work file and extracting a
// ZIP work file safely into the temporary folder, both streamed through libarchive.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "store/MessageFile.h"

namespace lockleaf::store {

// Writes the archive; entries are named after the files' name parts, in order.
// Entries whose sample does not compress are stored, the others deflated.
// Throws StoreError (and removes the partial archive) when a file cannot be read.
void WriteAttachmentArchive(std::span<const std::filesystem::path> files, const std::filesystem::path& archive);

struct ExtractionResult {
  std::vector<ExtractedAttachment> extracted;  // archive order
  std::string error;                           // empty when the archive read to its end
};

// Extracts the regular-file entries into folder, replacing files of the same
// name. Entries that are links, that are absolute or climb out with "..", or
// whose path runs through a link are skipped.
ExtractionResult ExtractAttachmentArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                          bool digest);

}  // namespace lockleaf::store
