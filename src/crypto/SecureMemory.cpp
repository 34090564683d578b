// The secret arena: page use counts, the system's page guard, the process's arena.
#include "crypto/SecureMemory.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <utility>

#include "crypto/Wipe.h"

namespace lockleaf::crypto {
namespace {

// mlock and munlock go to the kernel directly: the sanitizer runtimes replace
// the library functions with ones that do nothing and report success.
class MmanPageGuard final : public PageGuard {
 public:
  bool Lock(void* first, std::size_t bytes) noexcept override { return ::syscall(SYS_mlock, first, bytes) == 0; }
  void Unlock(void* first, std::size_t bytes) noexcept override { ::syscall(SYS_munlock, first, bytes); }
  void ExcludeFromDumps(void* first, std::size_t bytes) noexcept override {
    ::madvise(first, bytes, MADV_DONTDUMP);
  }
  void IncludeInDumps(void* first, std::size_t bytes) noexcept override { ::madvise(first, bytes, MADV_DODUMP); }
};

void* PageAddress(std::uintptr_t page) noexcept { return reinterpret_cast<void*>(page); }

// Hands adjacent pages to a guard call together, so that a large allocation
// costs one call per run of pages rather than one per page.
template <typename F>
class PageRun {
 public:
  PageRun(std::size_t pageSize, F flush) : pageSize_(pageSize), flush_(std::move(flush)) {}
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;
  ~PageRun() { Flush(); }
  void Add(std::uintptr_t page) {
    if (end_ != page) Flush();
    if (begin_ == end_) begin_ = page;
    end_ = page + pageSize_;
  }

 private:
  void Flush() {
    if (begin_ != end_) flush_(begin_, end_);
    begin_ = end_ = 0;
  }
  std::size_t pageSize_;
  F flush_;
  std::uintptr_t begin_ = 0;
  std::uintptr_t end_ = 0;
};

}  // namespace

PageGuard& SystemPageGuard() noexcept {
  // Never destroyed, like the process's arena that calls it until the very end.
  static union Holder {
    MmanPageGuard guard;
    Holder() : guard() {}
    ~Holder() {}
  } holder;
  return holder.guard;
}

std::size_t SystemPageSize() noexcept {
  static const std::size_t size = [] {
    const long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<std::size_t>(n) : std::size_t{4096};
  }();
  return size;
}

SecureArena::SecureArena(PageGuard& guard, std::size_t pageSize) : guard_(guard), pageSize_(pageSize) {}

std::pair<std::uintptr_t, std::uintptr_t> SecureArena::PageRange(const void* p, std::size_t bytes) const noexcept {
  const auto first = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t mask = ~static_cast<std::uintptr_t>(pageSize_ - 1);
  const std::uintptr_t last = first + (bytes == 0 ? 0 : bytes - 1);
  return {first & mask, (last & mask) + pageSize_};
}

void* SecureArena::Allocate(std::size_t bytes) {
  void* p = ::operator new(bytes);
  const auto [begin, end] = PageRange(p, bytes);
  std::lock_guard lock(mutex_);
  // Make room in the table first, so that counting below cannot fail half way.
  try {
    for (std::uintptr_t page = begin; page != end; page += pageSize_) pages_.try_emplace(page);
  } catch (...) {
    for (std::uintptr_t page = begin; page != end; page += pageSize_) {
      const auto it = pages_.find(page);
      if (it != pages_.end() && it->second.users == 0) pages_.erase(it);
    }
    ::operator delete(p);
    throw;
  }
  PageRun fresh(pageSize_, [this](std::uintptr_t from, std::uintptr_t to) {
    guard_.ExcludeFromDumps(PageAddress(from), to - from);
    const bool locked = guard_.Lock(PageAddress(from), to - from);
    for (std::uintptr_t page = from; page != to; page += pageSize_) pages_.find(page)->second.locked = locked;
  });
  for (std::uintptr_t page = begin; page != end; page += pageSize_)
    if (pages_.find(page)->second.users++ == 0) fresh.Add(page);
  return p;
}

void SecureArena::Release(void* p, std::size_t bytes) noexcept {
  if (p == nullptr) return;
  SecureWipe(p, bytes);
  if (observer_) observer_(std::span<const std::byte>(static_cast<const std::byte*>(p), bytes));
  const auto [begin, end] = PageRange(p, bytes);
  {
    std::lock_guard lock(mutex_);
    for (std::uintptr_t page = begin; page != end; page += pageSize_) {
      const auto it = pages_.find(page);
      if (--it->second.users > 0) continue;
      if (it->second.locked) guard_.Unlock(PageAddress(page), pageSize_);
      guard_.IncludeInDumps(PageAddress(page), pageSize_);
      pages_.erase(it);
    }
  }
  ::operator delete(p);
}

void SecureArena::SetReleaseObserver(std::function<void(std::span<const std::byte>)> observer) {
  observer_ = std::move(observer);
}

std::size_t SecureArena::TrackedPages() const {
  std::lock_guard lock(mutex_);
  return pages_.size();
}

std::size_t SecureArena::LockedPages() const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& [page, use] : pages_) n += use.locked ? 1 : 0;
  return n;
}

SecureArena& DefaultSecureArena() {
  // Never destroyed: a static holding a secret may be destroyed after any
  // other static, and must still find its arena.
  static union Holder {
    SecureArena arena;
    Holder() : arena() {}
    ~Holder() {}
  } holder;
  return holder.arena;
}

}  // namespace lockleaf::crypto
