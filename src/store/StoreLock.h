// The key store's exclusive lock: a lock file beside settingsrsa.bin that every
// program changing the store holds from its read to its rename, so two changes
// never start from the same old image and one of them silently undo the other.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

namespace lockleaf::store {

inline constexpr std::string_view kKeyStoreLockFileName = "settingsrsa.bin.lock";

// How long a change waits for another program's change to finish. A change holds
// the lock for one decryption and one encryption of the store, well under a second.
inline constexpr std::chrono::milliseconds kStoreLockWait{5000};

// Reported when the lock could not be had in time.
inline constexpr std::string_view kKeyStoreBusy =
    "The key store is being changed by another program; nothing was changed. Try again in a moment.";

class StoreLock {
 public:
  // Takes the lock of the store in dataDir, waiting up to `wait`. Throws
  // StoreError(kKeyStoreBusy) when another holder keeps it longer, and
  // StoreError(kFileIoError) when the folder holds no store or the lock file
  // cannot be opened.
  explicit StoreLock(const std::filesystem::path& dataDir, std::chrono::milliseconds wait = kStoreLockWait);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace lockleaf::store
