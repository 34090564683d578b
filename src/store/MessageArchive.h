// The attachment archive: packing files into a ZIP work file and extracting a
// ZIP work file safely into the temporary folder, both streamed through libarchive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "store/MessageArchiveWriter.h"
#include "store/MessageFile.h"

namespace lockleaf::store {

// Writes the archive to the empty file open on archiveFd; entries are named
// after the files' name parts, byte for byte, in order (names that are not
// ASCII carry the UTF-8 flag). Entries whose sample does not compress are
// stored, the others deflated. Throws StoreError, before anything is
// written, when a name part is not UTF-8 (the message shows the name with
// the bad bytes as "%XX"), and when a file cannot be read or the archive
// cannot be written. progress counts the bytes of the files read, of their sizes.
// kParallel packs several entries at once (MessageArchiveWriter.h) and falls
// back to kSequential, libarchive alone, where it would not give the same
// bytes; both write exactly the same archive.
enum class ArchiveWriter { kParallel, kSequential };
// Entries the parallel writer compresses at once on this machine.
unsigned PackersAtOnce();

// The parallel writer alone, for a reader that follows the file as it grows
// (written hears how far it is final), after the same check of the names.
// kNeedsSequential: the reader starts again with WriteAttachmentArchive.
ParallelZipOutcome WriteAttachmentArchiveWhileRead(std::span<const std::filesystem::path> files, int archiveFd,
                                                   const std::function<void(std::uint64_t)>& written);
void WriteAttachmentArchive(std::span<const std::filesystem::path> files, int archiveFd,
                            const ProgressHook& progress = {}, ArchiveWriter writer = ArchiveWriter::kParallel);

struct ExtractionResult {
  std::vector<ExtractedAttachment> extracted;  // files written, archive order
  std::vector<ArchiveEntryOutcome> entries;    // every entry, archive order
  // Name every entry not extracted: one notice each for the first ten, one
  // notice for all the others.
  std::vector<std::string> notices;
  // Set when the archive or an entry is damaged, or extraction stopped (no
  // space, a write error); empty when every entry read whole.
  std::string error;
  // The directory or an entry's data is damaged (not merely unsafe or refused).
  bool damaged = false;
};

// Extracts the archive open on archiveFd into folder. Each file is written
// owner-only without a name (or under a hidden temporary one where the file
// system cannot) and only when complete given its own name, or "name
// (2).ext", "name (3).ext"... when that is taken (also by a file that was
// there before) or too long; nothing that exists is ever replaced,
// and folders are made 0700. Names are kept byte for byte (no
// normalisation; a backslash is part of a name), except that bytes which are
// not UTF-8 show as "%XX". Entries that are links, devices or pipes,
// that are encrypted, absolute or climb out with "..", or whose path runs
// through a link or a file, are not extracted and are named in a notice. An
// entry whose data is damaged (a failed CRC, broken deflate data, more or
// fewer bytes than declared) is not kept, is named in a notice and sets
// error; the other entries are still extracted. Nothing is written when the
// directory is broken, or when the declared sizes would leave less than
// freeSpaceReserve bytes free on folder's file system; extraction stops with
// an error when the written total reaches that limit.
ExtractionResult ExtractAttachmentArchive(int archiveFd, const std::filesystem::path& folder, bool digest,
                                          std::uint64_t freeSpaceReserve);

}  // namespace lockleaf::store
