// Memory for secrets (passwords, pass phrases, private keys): kept out of swap
// where the lock limit allows, out of core dumps, and wiped when released. An
// arena hands out the bytes and counts, page by page, how many live secrets
// touch each page, so that a page is unlocked only when its last secret goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace lockleaf::crypto {

// What an arena does to the pages under its allocations. The system's guard
// uses mlock and madvise; tests put in one that records or refuses.
class PageGuard {
 public:
  virtual ~PageGuard() = default;
  // Keeps the pages in memory; false when the system refuses (RLIMIT_MEMLOCK).
  virtual bool Lock(void* first, std::size_t bytes) noexcept = 0;
  virtual void Unlock(void* first, std::size_t bytes) noexcept = 0;
  virtual void ExcludeFromDumps(void* first, std::size_t bytes) noexcept = 0;
  virtual void IncludeInDumps(void* first, std::size_t bytes) noexcept = 0;
};

// mlock/munlock and MADV_DONTDUMP/MADV_DODUMP.
PageGuard& SystemPageGuard() noexcept;
std::size_t SystemPageSize() noexcept;

// Each arena counts only its own allocations, so two arenas over the system's
// guard could unlock each other's pages: secrets go to the process's arena
// (DefaultSecureArena); other arenas are for tests, with a guard of their own
// or pages that nothing else shares.
class SecureArena {
 public:
  // guard must outlive the arena; pageSize is a power of two.
  explicit SecureArena(PageGuard& guard = SystemPageGuard(), std::size_t pageSize = SystemPageSize());
  SecureArena(const SecureArena&) = delete;
  SecureArena& operator=(const SecureArena&) = delete;

  // Throws std::bad_alloc. A page that cannot be locked is still used (and
  // still kept out of dumps): a secret in swap is better than no secret.
  void* Allocate(std::size_t bytes);
  // Wipes the bytes, lets go of pages no other live allocation touches, frees.
  void Release(void* p, std::size_t bytes) noexcept;

  // Called with each allocation's bytes after the wipe, before they are freed,
  // so tests can see what the memory held last without reading freed memory.
  void SetReleaseObserver(std::function<void(std::span<const std::byte>)> observer);

  std::size_t TrackedPages() const;  // pages under at least one live allocation
  std::size_t LockedPages() const;   // of those, the ones the guard locked

 private:
  struct PageUse {
    std::size_t users = 0;
    bool locked = false;
  };
  // Page addresses of [p, p + bytes); an empty allocation still owns its first byte.
  std::pair<std::uintptr_t, std::uintptr_t> PageRange(const void* p, std::size_t bytes) const noexcept;

  PageGuard& guard_;
  const std::size_t pageSize_;
  mutable std::mutex mutex_;
  std::map<std::uintptr_t, PageUse> pages_;
  std::function<void(std::span<const std::byte>)> observer_;
};

// The process's arena over the system's guard; never destroyed, so secrets in
// objects of static storage duration may outlive every other static.
SecureArena& DefaultSecureArena();

// A standard allocator over an arena (the process's unless one is given).
template <typename T>
class SecureAllocator {
 public:
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "the arena aligns like operator new");
  using value_type = T;
  // The arena travels with the memory it handed out.
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;

  SecureAllocator() : arena_(&DefaultSecureArena()) {}
  explicit SecureAllocator(SecureArena& arena) noexcept : arena_(&arena) {}
  template <typename U>
  SecureAllocator(const SecureAllocator<U>& other) noexcept : arena_(other.arena_) {}

  T* allocate(std::size_t n) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(arena_->Allocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { arena_->Release(p, n * sizeof(T)); }

  SecureArena& Arena() const noexcept { return *arena_; }

  template <typename U>
  bool operator==(const SecureAllocator<U>& other) const noexcept {
    return arena_ == other.arena_;
  }

 private:
  template <typename U>
  friend class SecureAllocator;
  SecureArena* arena_;
};

using SecureBytes = std::vector<std::uint8_t, SecureAllocator<std::uint8_t>>;

}  // namespace lockleaf::crypto
