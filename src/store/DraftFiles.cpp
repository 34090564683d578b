// Draft files in their folder: names, the owner-only folder, atomic writes,
// reading back, listing, setting aside and removal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "store/AtomicFile.h"
#include "store/Draft.h"
#include "store/DraftFormat.h"
#include "store/DraftKeys.h"
#include "store/PrivateFolder.h"

namespace lockleaf::store {
namespace fs = std::filesystem;
namespace {

// A draft of more is no draft this program wrote: refused before it is read.
constexpr std::uintmax_t kLargestDraft = std::uintmax_t(1) << 30;

[[noreturn]] void IoError() { throw StoreError(std::string(kFileIoError)); }

// The name becomes part of a path in WriteDraft. With no dot and no slash allowed in it, the
// joined path stays directly inside the drafts folder.
bool IsDraftName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The folder made 0700 when missing; an existing one must be a real folder of
// this user (a link or someone else's folder could hand the drafts to others).
void PrepareFolder(const fs::path& folder) {
  std::error_code ec;
  // A failure here is ignored on purpose: if the parent is still missing, the mkdir below fails
  // and reports it.
  if (const fs::path parent = folder.parent_path(); !parent.empty()) fs::create_directories(parent, ec);
  // The mode is given at creation, so a new folder is at no time open to others. EEXIST goes on to
  // the checks below, since whatever has that name may not be a folder at all.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) IoError();
  struct stat st {};
  // lstat looks at the link itself and not at its target, so a link fails the S_ISDIR test even
  // when it points to a folder of this user.
  if (::lstat(folder.c_str(), &st) != 0) IoError();
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    throw StoreError("The drafts folder is not a folder of this user");
  // The mode given to mkdir does nothing for a folder that was already there, so an existing one
  // is narrowed here.
  if (!MakeOwnerOnly(folder)) IoError();
}

// The file's bytes, not through a link, refused when larger than any draft.
std::vector<std::uint8_t> ReadDraftBytes(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) IoError();
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // The checks use the open descriptor, so they describe the very file that is read even if the
  // path is renamed meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) IoError();
  if (static_cast<std::uintmax_t>(st.st_size) > kLargestDraft) throw DraftError(DraftError::Kind::kDamaged);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) IoError();
    // The file became shorter after fstat. The resize below drops the unread zero bytes, and
    // OpenDraft then judges what was really there.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Any failure gives nothing instead of throwing, so one unreadable file cannot spoil the list:
// ListDrafts still shows it, without wrap and label.
std::optional<draft::DraftHead> PeekFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::uint8_t head[draft::kLongestHead] = {};
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n < 0) return std::nullopt;
  return draft::PeekHead(std::span<const std::uint8_t>(head, static_cast<std::size_t>(n)));
}

bool EndsWith(std::string_view s, std::string_view tail) {
  // The comparison is strict, so a file named just ".lldraft" is not taken for a draft and no
  // entry gets an empty name.
  return s.size() > tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

std::string NewDraftName(pubkey::RandomSource& random) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint8_t bytes[8] = {};
  draft::DrawRandomBytes(random, bytes);
  std::string name = "draft-";
  for (const std::uint8_t b : bytes) {
    // High half first: the byte 0x3f gives "3f", and 8 bytes give the 16 digits.
    name.push_back(kDigits[b >> 4]);
    name.push_back(kDigits[b & 15]);
  }
  return name;
}

std::optional<fs::path> WriteDraft(const fs::path& folder, std::string_view name, const Draft& draft,
                                   const DraftWrap& wrap, pubkey::RandomSource& random) {
  if (!IsDraftName(name)) throw std::invalid_argument("a draft name is 1 to 64 letters, digits, '-' or '_'");
  // The name is checked before this return, so a bad name throws even when nothing would be
  // written. Past this line the wrap has a kind, which SealDraft relies on.
  if (std::holds_alternative<NoDraftKey>(wrap)) return std::nullopt;
  // Sealing comes before any change on disk: when the key cannot wrap, the previous draft of that
  // name is still there.
  const std::string sealed = draft::SealDraft(draft, wrap, random);
  PrepareFolder(folder);
  fs::path target = folder / (std::string(name) + std::string(kDraftExtension));
  WriteSecretFileAtomically(target, sealed);
  return target;
}

std::vector<DraftEntry> ListDrafts(const fs::path& folder) {
  std::vector<DraftEntry> entries;
  std::error_code ec;
  // A missing folder sets ec in the constructor and the loop does not start. An error while moving
  // on ends the loop with the entries found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string leaf = it->path().filename().string();
    if (!EndsWith(leaf, kDraftExtension)) continue;
    std::error_code statError;
    // symlink_status does not follow links, in keeping with O_NOFOLLOW in PeekFile and
    // ReadDraftBytes: a linked draft could be listed but not opened.
    if (!fs::is_regular_file(it->symlink_status(statError)) || statError) continue;
    DraftEntry entry;
    entry.path = it->path();
    entry.name = leaf.substr(0, leaf.size() - kDraftExtension.size());
    if (const std::optional<draft::DraftHead> head = PeekFile(entry.path)) {
      entry.wrap = head->wrap;
      entry.label = head->label;
    }
    // When the time cannot be read, this returns the smallest file time, so the entry sorts last.
    entry.modified = fs::last_write_time(entry.path, statError);
    entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const DraftEntry& a, const DraftEntry& b) {
    return a.modified != b.modified ? a.modified > b.modified : a.name < b.name;
  });
  return entries;
}

Draft ReadDraft(const fs::path& path, const DraftUnwrap& unwrap) {
  const std::vector<std::uint8_t> bytes = ReadDraftBytes(path);
  return draft::OpenDraft(bytes, unwrap);
}

fs::path SetDraftAside(const fs::path& path) {
  for (int n = 0; n < 1000; ++n) {
    std::string leaf = path.filename().string();
    if (n > 0) leaf.append(".").append(std::to_string(n));
    leaf.append(kDamagedDraftExtension);
    const fs::path aside = path.parent_path() / leaf;
    struct stat st {};
    // rename would silently replace an existing file, so a taken name is skipped. lstat also
    // counts a dangling link as taken. After "x.lldraft.damaged" comes "x.lldraft.1.damaged", up
    // to 999.
    if (::lstat(aside.c_str(), &st) == 0) continue;
    if (::rename(path.c_str(), aside.c_str()) != 0) IoError();
    return aside;
  }
  IoError();
}

void RemoveDraft(const fs::path& path) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) IoError();
}

}  // namespace lockleaf::store
