// Packing the attachment archive on several cores: each entry is read and
// deflated on a worker thread, several entries at once, and the results are
// written in list order. The bytes are those of the sequential libarchive
// writer in MessageArchive.cpp, header for header; sets that writer would give
// ZIP64 records or clamped timestamps are left to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>

namespace lockleaf::store {

// How much of the start of a file decides between deflating and storing it.
inline constexpr std::size_t kSampleSize = 64 * 1024;

// Whether the sample shrinks enough at level 1 to be worth deflating; a
// sample under 512 bytes always counts as compressible.
bool SampleCompresses(const char* data, std::size_t size);

enum class ParallelZipOutcome {
  kWritten,         // the whole archive is on archiveFd
  kNeedsSequential  // something only the sequential writer writes: start again with it
};

// Writes the archive of files (names already checked) to the empty file open
// on archiveFd from its current position, with at most workers threads.
// Entries whose first 64 KiB do not compress are stored, the others deflated
// at level 1, as the sequential writer does. Memory stays bounded: large
// entries stream through the workers, and an entry that waits for the ones
// ahead of it to be written holds at most a small buffer. Throws StoreError
// for the first file in list order that cannot be read, and when the archive
// cannot be written. After kNeedsSequential the file holds garbage: the
// caller truncates it.
// written, when given, hears the number of bytes on archiveFd each time more
// are there: those bytes are final, unless the outcome is kNeedsSequential.
// read, when given, hears on the calling thread how many bytes of the files
// have been read so far.
ParallelZipOutcome WriteZipInParallel(std::span<const std::filesystem::path> files, int archiveFd,
                                      unsigned workers,
                                      const std::function<void(std::uint64_t)>& written = nullptr,
                                      const std::function<void(std::uint64_t)>& read = nullptr);

}  // namespace lockleaf::store
