// The store's failure for a file that could not be read or written, with the
// file's name and what the system said, e.g.
// "File IO error: diary.xml: No space left on device".
#pragma once

#include <cerrno>
#include <filesystem>

#include "crypto/AtomicFile.h"
#include "store/StoreError.h"

namespace lockleaf::store {

[[noreturn]] inline void ThrowFileError(const std::filesystem::path& file, int err = errno) {
  throw StoreError(crypto::FileIoMessage(file, err));
}

}  // namespace lockleaf::store
