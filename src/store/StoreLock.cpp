// The key store's lock file, held with flock.
#include "store/StoreLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "store/KeyStore.h"
#include "store/StoreError.h"

namespace lockleaf::store {

StoreLock::StoreLock(const std::filesystem::path& dataDir, std::chrono::milliseconds wait) {
  // No store, nothing to change: a folder without one is left without a lock file too.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dataDir / kKeyStoreFileName, ec))
    throw StoreError(std::string(kFileIoError));
  const std::filesystem::path file = dataDir / kKeyStoreLockFileName;
  // The lock file is never removed: removing it would let a waiter lock the old
  // file while a newcomer locks a new one of the same name.
  fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) throw StoreError(std::string(kFileIoError));
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
      ::close(fd_);
      fd_ = -1;
      throw StoreError(std::string(error == EWOULDBLOCK ? kKeyStoreBusy : kFileIoError));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

StoreLock::~StoreLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace lockleaf::store
