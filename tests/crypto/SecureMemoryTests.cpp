// The secret arena, its allocator and SecureString: wiping on release, page
// locking with many allocations per page, running on when locks are refused,
// the system guard's effect on the real pages, and core dumps off.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/CoreDumps.h"
#include "crypto/SecureMemory.h"
#include "crypto/SecureString.h"

namespace lockleaf::crypto {
namespace {

// A guard that keeps the state of each page as the kernel would, refuses locks
// beyond a budget of pages (like RLIMIT_MEMLOCK), and notes every call that a
// correct arena never makes.
class RecordingGuard final : public PageGuard {
 public:
  explicit RecordingGuard(std::size_t lockBudget = SIZE_MAX) : budget_(lockBudget) {}

  bool Lock(void* first, std::size_t bytes) noexcept override {
    ++lockCalls;
    const auto pages = Pages(first, bytes);
    if (locked.size() + pages.size() > budget_) return false;
    for (auto page : pages)
      if (!locked.insert(page).second) faults.push_back("page locked twice");
    return true;
  }
  void Unlock(void* first, std::size_t bytes) noexcept override {
    for (auto page : Pages(first, bytes))
      if (locked.erase(page) == 0) faults.push_back("unlock of a page that was not locked");
  }
  void ExcludeFromDumps(void* first, std::size_t bytes) noexcept override {
    for (auto page : Pages(first, bytes)) excluded.insert(page);
  }
  void IncludeInDumps(void* first, std::size_t bytes) noexcept override {
    for (auto page : Pages(first, bytes))
      if (excluded.erase(page) == 0) faults.push_back("page let into dumps twice");
  }

  std::set<std::uintptr_t> locked;
  std::set<std::uintptr_t> excluded;
  std::vector<std::string> faults;
  int lockCalls = 0;

 private:
  static std::vector<std::uintptr_t> Pages(void* first, std::size_t bytes) {
    const auto from = reinterpret_cast<std::uintptr_t>(first);
    const std::size_t size = SystemPageSize();
    std::vector<std::uintptr_t> pages;
    if (from % size != 0 || bytes % size != 0 || bytes == 0) {
      pages.push_back(0);  // never a page the arena should name
      return pages;
    }
    for (std::uintptr_t p = from; p < from + bytes; p += size) pages.push_back(p);
    return pages;
  }
  std::size_t budget_;
};

std::uintptr_t PageOf(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) & ~static_cast<std::uintptr_t>(SystemPageSize() - 1);
}

std::set<std::uintptr_t> PagesOf(const void* p, std::size_t bytes) {
  std::set<std::uintptr_t> pages;
  const auto from = reinterpret_cast<std::uintptr_t>(p);
  for (std::uintptr_t page = PageOf(p); page <= PageOf(reinterpret_cast<const void*>(from + bytes - 1));
       page += SystemPageSize())
    pages.insert(page);
  return pages;
}

// Runs body in a child process and returns its exit status (-1 for a signal),
// for checks that change process-wide limits.
// AddressSanitizer replaces mlock with a call that reports success and locks nothing.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMlockLocks = false;
#else
constexpr bool kMlockLocks = true;
#endif

int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Released {
  std::size_t size;
  bool allZero;
  const std::byte* at;
};

// An arena whose releases are recorded, with the bytes each one left behind.
struct ObservedArena {
  RecordingGuard guard;
  SecureArena arena{guard};
  std::vector<Released> released;
  ObservedArena() {
    arena.SetReleaseObserver([this](std::span<const std::byte> bytes) {
      released.push_back({bytes.size(), std::all_of(bytes.begin(), bytes.end(), [](std::byte b) {
                            return b == std::byte{0};
                          }),
                          bytes.data()});
    });
  }
};

TEST(SecureArena, ReleaseWipesEveryByteOfEachSize) {
  const std::size_t page = SystemPageSize();
  for (std::size_t size : {std::size_t{1}, std::size_t{24}, page - 1, page, 3 * page + 5, std::size_t{200000}}) {
    SCOPED_TRACE(size);
    ObservedArena a;
    void* p = a.arena.Allocate(size);
    std::memset(p, 0xA5, size);
    a.arena.Release(p, size);
    ASSERT_EQ(a.released.size(), 1u);
    EXPECT_EQ(a.released[0].size, size);
    EXPECT_TRUE(a.released[0].allZero);
    EXPECT_TRUE(a.guard.faults.empty());
    EXPECT_TRUE(a.guard.locked.empty());
    EXPECT_TRUE(a.guard.excluded.empty());
    EXPECT_EQ(a.arena.TrackedPages(), 0u);
  }
}

TEST(SecureArena, PagesSharedByManySmallSecretsStayLockedUntilTheLastGoes) {
  ObservedArena a;
  std::mt19937_64 rng(12);
  struct Live {
    void* p;
    std::size_t size;
  };
  std::vector<Live> live;
  for (int i = 0; i < 2000; ++i) {
    const std::size_t size = 1 + rng() % 120;
    live.push_back({a.arena.Allocate(size), size});
    std::memset(live.back().p, 0x5A, size);
  }
  std::shuffle(live.begin(), live.end(), rng);

  // After every step the locked pages are exactly those under a live secret.
  auto expectExact = [&](const char* when) {
    std::set<std::uintptr_t> used;
    for (const auto& l : live) used.merge(PagesOf(l.p, l.size));
    EXPECT_EQ(a.guard.locked, used) << when;
    EXPECT_EQ(a.guard.excluded, used) << when;
    EXPECT_EQ(a.arena.LockedPages(), used.size()) << when;
    EXPECT_EQ(a.arena.TrackedPages(), used.size()) << when;
  };
  expectExact("all allocated");
  // Small allocations share pages: far fewer lock calls than allocations.
  EXPECT_LT(a.guard.lockCalls, 1000);
  std::size_t step = 0;
  while (!live.empty()) {
    a.arena.Release(live.back().p, live.back().size);
    live.pop_back();
    if (++step % 97 == 0) expectExact("part released");
  }
  expectExact("all released");
  EXPECT_TRUE(a.guard.faults.empty()) << a.guard.faults.front();
  EXPECT_TRUE(std::all_of(a.released.begin(), a.released.end(), [](const Released& r) { return r.allZero; }));
}

TEST(SecureArena, RefusedLocksLeaveSecretsUsableAndExcludedFromDumps) {
  const std::size_t page = SystemPageSize();
  struct Case {
    const char* name;
    std::size_t budget;  // pages the guard agrees to lock
  };
  for (const Case& c : {Case{"no lock at all", 0}, Case{"room for a few pages", 8}}) {
    SCOPED_TRACE(c.name);
    RecordingGuard guard(c.budget);
    SecureArena arena(guard);
    std::vector<void*> blocks;
    for (int i = 0; i < 6; ++i) {
      blocks.push_back(arena.Allocate(2 * page));
      std::memset(blocks.back(), i, 2 * page);
    }
    EXPECT_LE(arena.LockedPages(), c.budget);
    if (c.budget > 0) {
      EXPECT_GT(arena.LockedPages(), 0u);
    }
    EXPECT_EQ(arena.LockedPages(), guard.locked.size());
    EXPECT_EQ(guard.excluded.size(), arena.TrackedPages());
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(static_cast<const unsigned char*>(blocks[i])[2 * page - 1], i);
    for (void* b : blocks) arena.Release(b, 2 * page);
    EXPECT_TRUE(guard.faults.empty()) << guard.faults.front();  // no unlock of a page never locked
    EXPECT_TRUE(guard.locked.empty());
    EXPECT_TRUE(guard.excluded.empty());
  }
}

TEST(SecureString, ShortAndGrowingTextsLiveInTheArenaAndAreWiped) {
  ObservedArena a;
  {
    SecureString s("pw", SecureAllocator<char>(a.arena));
    // Not in the string object's own small buffer, where no lock or wipe reaches.
    const auto* object = reinterpret_cast<const char*>(&s);
    EXPECT_TRUE(s.data() < object || s.data() >= object + sizeof s);
    EXPECT_GT(a.arena.TrackedPages(), 0u);
    for (int i = 0; i < 300; ++i) s.append("growing pass phrase ");  // reallocates
    EXPECT_EQ(s.size(), 2u + 300u * 20u);
    SecureString copy = s;
    EXPECT_EQ(copy, s);
    SecureString moved = std::move(copy);
    EXPECT_EQ(moved.View().substr(0, 7), "pwgrowi");
    moved = "short again";
    EXPECT_EQ(moved, "short again");
    s.clear();
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(std::all_of(s.data(), s.data() + s.Text().capacity(), [](char ch) { return ch == 0; }));
  }
  ASSERT_GE(a.released.size(), 3u);  // the grown-out buffers, the copy, the original
  EXPECT_TRUE(std::all_of(a.released.begin(), a.released.end(), [](const Released& r) { return r.allZero; }));
  EXPECT_EQ(a.arena.TrackedPages(), 0u);
  EXPECT_TRUE(a.guard.faults.empty());
}

TEST(SecureString, AMovedFromStringThatIsReusedStaysInTheArena) {
  ObservedArena a;
  SecureString first("one", SecureAllocator<char>(a.arena));
  SecureString second = std::move(first);
  first = "secret";  // first's own storage went to second
  const auto* object = reinterpret_cast<const char*>(&first);
  EXPECT_TRUE(first.data() < object || first.data() >= object + sizeof first);
  EXPECT_EQ(first, "secret");
  EXPECT_EQ(second, "one");
}

// A key text made as an ordinary string (a hex conversion, a file read) and moved into a
// SecureString leaves nothing in the string's buffer, by construction and by assignment.
TEST(SecureString, AnOrdinaryStringMovedInIsWipedBehind) {
  for (const bool assign : {false, true}) {
    SCOPED_TRACE(assign ? "assignment" : "construction");
    std::string plain(48, 'k');  // beyond the small string buffer
    const char* buffer = plain.data();
    SecureString secret;
    if (assign) {
      secret = std::move(plain);
    } else {
      secret = SecureString(std::move(plain));
    }
    EXPECT_EQ(secret.View(), std::string(48, 'k'));
    ASSERT_EQ(plain.data(), buffer);  // the string still owns its buffer: safe to read
    EXPECT_EQ(std::count(buffer, buffer + 48, '\0'), 48);
  }
}

// Flags of the mapping that holds the address, from /proc/self/smaps.
std::string VmFlagsOf(const void* p) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long from = 0, to = 0;
    char dash = 0;
    std::istringstream head(line);
    if (head >> std::hex >> from >> dash >> to && dash == '-') {
      inside = at >= from && at < to;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

TEST(SecureArena, SystemGuardLocksAndHidesTheRealPages) {
  SecureArena arena;  // the system's guard; a page of its own below
  const std::size_t page = SystemPageSize();
  void* p = arena.Allocate(3 * page);
  // The middle page lies wholly inside this allocation.
  const void* middle = reinterpret_cast<const void*>(PageOf(p) + page);
  const std::string flags = VmFlagsOf(middle);
  ASSERT_FALSE(flags.empty());
  EXPECT_NE(flags.find(" dd"), std::string::npos) << flags;  // excluded from dumps
  if (arena.LockedPages() > 0 && kMlockLocks) {
    EXPECT_NE(flags.find(" lo"), std::string::npos) << flags;
  }
  arena.Release(p, 3 * page);
  const std::string after = VmFlagsOf(middle);
  EXPECT_EQ(after.find(" dd"), std::string::npos) << after;
  EXPECT_EQ(after.find(" lo"), std::string::npos) << after;
}

TEST(SecureArena, TheProcessArenaWorksWhenNoMemoryMayBeLocked) {
  if (!kMlockLocks) GTEST_SKIP() << "mlock does not lock under AddressSanitizer";
  const int status = InChild([] {
    // Root locks regardless of the limit; become an ordinary user first.
    if (::geteuid() == 0 && ::setuid(65534) != 0) return 10;
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_MEMLOCK, &none) != 0) return 11;
    SecureString password("correct horse battery staple");
    SecureBytes key(5000, 0x42);
    password.append(" and more");
    if (password != std::string_view("correct horse battery staple and more")) return 12;
    if (key[4999] != 0x42) return 13;
    if (DefaultSecureArena().TrackedPages() == 0) return 14;
    if (DefaultSecureArena().LockedPages() != 0) return 15;
    return 0;
  });
  EXPECT_EQ(status, 0);
}

// A static secret made before the system guard's first use is released at
// exit, after every later static is gone: the guard must still be there (the
// sanitizer build checks the call through it).
TEST(SecureArena, StaticSecretsMadeBeforeTheGuardAreReleasedSafelyAtExit) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    static std::optional<SecureString> secret;  // complete before the guard exists
    secret.emplace(std::string(100, 'x'));
    std::exit(0);  // runs the static destructors
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(CoreDumps, AreOffForTheProcessAfterTheCall) {
  const int status = InChild([] {
    if (!DisableCoreDumps()) return 10;
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) return 11;
    rlimit core{};
    if (::getrlimit(RLIMIT_CORE, &core) != 0 || core.rlim_cur != 0 || core.rlim_max != 0) return 12;
    return 0;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);  // the test process itself is untouched
}

}  // namespace
}  // namespace lockleaf::crypto
