// ZIP packing and safe extraction through libarchive.
#include "store/MessageArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "crypto/Hex.h"
#include "crypto/Sha256.h"
#include "store/FileNames.h"
#include "store/StoreError.h"
#include "store/WorkFile.h"

namespace lockleaf::store {
namespace {

constexpr size_t kChunk = 1 << 20;
constexpr size_t kSample = 64 * 1024;
// Entries whose sample shrinks by less than this share are stored.
constexpr double kStoreRatio = 0.95;

// libarchive converts entry names through the thread's character set; under
// the "C" locale every non-ASCII name fails. A UTF-8 locale for this thread
// alone, during one archive operation, leaves the process's locale alone.
class ScopedUtf8Locale {
 public:
  ScopedUtf8Locale() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {
    if (locale_) previous_ = ::uselocale(locale_);
  }
  ~ScopedUtf8Locale() {
    if (locale_) {
      ::uselocale(previous_);
      ::freelocale(locale_);
    }
  }
  ScopedUtf8Locale(const ScopedUtf8Locale&) = delete;
  ScopedUtf8Locale& operator=(const ScopedUtf8Locale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

struct ArchiveWriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct ArchiveReadFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

ssize_t ReadFull(int fd, char* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::read(fd, buf + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool SampleCompresses(const char* data, size_t size) {
  if (size < 512) return true;
  uLongf bound = compressBound(static_cast<uLong>(size));
  auto out = std::make_unique<Bytef[]>(bound);
  if (compress2(out.get(), &bound, reinterpret_cast<const Bytef*>(data), static_cast<uLong>(size), 1) != Z_OK)
    return true;
  return static_cast<double>(bound) < kStoreRatio * static_cast<double>(size);
}

// libarchive may have no text for an error (a null pointer): never build a
// string from that.
std::string ArchiveErrorText(archive* a) {
  const char* text = a ? archive_error_string(a) : nullptr;
  return text && *text ? std::string(text) : std::string("unknown archive error");
}

[[noreturn]] void CannotWrite(archive* a) {
  throw StoreError("Cannot write the attachment archive: " + ArchiveErrorText(a));
}

std::string Damaged(archive* a) { return "The attachment archive is damaged: " + ArchiveErrorText(a); }

[[noreturn]] void CannotRead(const std::filesystem::path& file) {
  throw StoreError("Cannot read the attachment " + file.string());
}

void WriteEntries(archive* a, std::span<const std::filesystem::path> files) {
  auto buffer = std::make_unique<char[]>(kChunk);
  for (const auto& file : files) {
    Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) CannotRead(file);
    ssize_t got = ReadFull(in.get(), buffer.get(), kChunk);
    if (got < 0) CannotRead(file);
    const bool deflate = SampleCompresses(buffer.get(), static_cast<size_t>(std::min<ssize_t>(got, kSample)));
    if ((deflate ? archive_write_zip_set_compression_deflate(a) : archive_write_zip_set_compression_store(a)) !=
        ARCHIVE_OK)
      CannotWrite(a);

    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    if (!entry) throw StoreError("Out of memory while writing the attachment archive");
    archive_entry_set_pathname_utf8(entry.get(), file.filename().c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), st.st_size);
    archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK) CannotWrite(a);
    la_int64_t total = 0;
    while (got > 0) {
      if (archive_write_data(a, buffer.get(), static_cast<size_t>(got)) != got) CannotWrite(a);
      total += got;
      got = ReadFull(in.get(), buffer.get(), kChunk);
      if (got < 0) CannotRead(file);
    }
    // A file that changed size while being read would leave a broken entry.
    if (total != st.st_size) CannotRead(file);
    if (archive_write_finish_entry(a) != ARCHIVE_OK) CannotWrite(a);
  }
}

using ArchiveReader = std::unique_ptr<archive, ArchiveReadFree>;

// A fresh reader of the archive from its first byte; the error text when it fails.
ArchiveReader OpenReader(int fd, std::string& error) {
  ArchiveReader a(archive_read_new());
  if (!a) {
    error = "Out of memory while reading the attachment archive";
    return nullptr;
  }
  archive_read_support_format_zip_seekable(a.get());
  if (::lseek(fd, 0, SEEK_SET) != 0) {
    error = std::string(kFileIoError);
    return nullptr;
  }
  if (archive_read_open_fd(a.get(), fd, kChunk) != ARCHIVE_OK) {
    error = Damaged(a.get());
    return nullptr;
  }
  return a;
}

bool Extractable(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && !archive_entry_hardlink(entry) &&
         !archive_entry_symlink(entry);
}

std::string EntryName(archive_entry* entry) {
  const char* utf8 = archive_entry_pathname_utf8(entry);
  const char* raw = archive_entry_pathname(entry);
  return utf8 ? utf8 : (raw ? raw : "");
}

std::uint64_t AddSaturating(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// Bytes that may be written into folder before its file system would keep
// less than reserve free.
std::uint64_t SpaceBudget(const std::filesystem::path& folder, std::uint64_t reserve) {
  struct statvfs vfs {};
  if (::statvfs(folder.c_str(), &vfs) != 0) return UINT64_MAX;  // unknown: the writes themselves will fail
  const std::uint64_t avail = std::uint64_t(vfs.f_bavail) * std::uint64_t(vfs.f_frsize);
  return avail > reserve ? avail - reserve : 0;
}

std::string NoSpace(std::uint64_t reserve) {
  return "Not enough free space to unpack the attachments: " + std::to_string(reserve >> 20) +
         " MiB must stay free in the temporary folder";
}

// The declared size of every entry that would be extracted, or the error that
// stopped the walk over the headers.
std::uint64_t DeclaredTotal(int fd, std::string& error) {
  auto a = OpenReader(fd, error);
  if (!a) return 0;
  std::uint64_t total = 0;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_FAILED) continue;
    if ((r != ARCHIVE_OK && r != ARCHIVE_WARN) || !entry) {
      error = Damaged(a.get());
      break;
    }
    if (Extractable(entry) && archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
      total = AddSaturating(total, std::uint64_t(archive_entry_size(entry)));
  }
  return total;
}

// "name (k).ext" beside the entry's path: the same folder, the number before
// the last extension.
std::string NumberedName(std::string_view entryName, int k) {
  const std::filesystem::path p{std::string(entryName)};
  const std::string stem = p.stem().string(), ext = p.extension().string();
  std::string leaf = stem + " (" + std::to_string(k) + ")" + ext;
  const size_t slash = entryName.rfind('/');
  return slash == std::string_view::npos ? leaf : std::string(entryName.substr(0, slash + 1)) + leaf;
}

// Where the entry goes: its own name, or the first numbered name that no
// earlier entry of this archive took; nothing when it is unsafe. next holds,
// per name, the number to try first, so that many entries of one name cost no
// more than one each.
std::optional<std::filesystem::path> UniquePlace(const std::filesystem::path& folder, const std::string& name,
                                                 const std::set<std::filesystem::path>& used,
                                                 std::map<std::filesystem::path, int>& next) {
  std::error_code ec;
  auto place = MakeArchiveEntryPlace(folder, name, ec);
  if (!place || ec) return std::nullopt;
  if (!used.count(*place)) return place;
  int& k = next.try_emplace(*place, 2).first->second;
  for (;; ++k) {
    auto numbered = ArchiveEntryPath(folder, NumberedName(name, k));
    if (!numbered) return std::nullopt;
    if (!used.count(*numbered)) {
      ++k;
      return numbered;
    }
  }
}

// Writes one entry's data to target; returns the error text, empty on success.
// budget: bytes that may still be written (spent here); noSpace: its error.
std::string WriteEntry(archive* a, archive_entry* entry, const std::filesystem::path& target, bool digest,
                       std::uint64_t& budget, const std::string& noSpace, ExtractedAttachment& item) {
  // The place is a regular file left by an earlier load, or free: replace it
  // by a new owner-only file, never writing through what was there.
  ::unlink(target.c_str());
  Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (out.get() < 0 || ::fchmod(out.get(), 0600) != 0) return std::string(kFileIoError);
  const bool sized = archive_entry_size_is_set(entry);
  const std::uint64_t declared = sized && archive_entry_size(entry) > 0 ? std::uint64_t(archive_entry_size(entry)) : 0;
  crypto::Sha256Hasher hasher;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int r = archive_read_data_block(a, &block, &size, &offset);
    if (r == ARCHIVE_EOF) break;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return Damaged(a);
    if (size == 0) continue;
    if (!block) return Damaged(a);
    if (sized && item.size + size > declared)
      return "The attachment archive is damaged: the entry " + item.name + " holds more than its header declares";
    if (size > budget) return noSpace;
    budget -= size;
    // Sparse gaps never occur in ZIP entries; data arrives in order.
    if (!WriteAll(out.get(), {static_cast<const char*>(block), size})) return std::string(kFileIoError);
    if (digest) hasher.Update({static_cast<const std::uint8_t*>(block), size});
    item.size += size;
  }
  if (!out.Close()) return std::string(kFileIoError);
  if (digest) {
    auto d = hasher.Final();
    item.sha256 = crypto::HexLower({d.data(), d.size()});
  }
  return {};
}

}  // namespace

void WriteAttachmentArchive(std::span<const std::filesystem::path> files, int archiveFd) {
  ScopedUtf8Locale utf8;
  std::unique_ptr<archive, ArchiveWriteFree> a(archive_write_new());
  if (!a) throw StoreError("Out of memory while writing the attachment archive");
  if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK) CannotWrite(a.get());
  // Non-ASCII names carry the UTF-8 flag.
  archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
  archive_write_set_options(a.get(), "zip:compression-level=1");
  archive_write_set_bytes_per_block(a.get(), static_cast<int>(kChunk));
  archive_write_set_bytes_in_last_block(a.get(), 1);
  if (archive_write_open_fd(a.get(), archiveFd) != ARCHIVE_OK) CannotWrite(a.get());
  WriteEntries(a.get(), files);
  if (archive_write_close(a.get()) != ARCHIVE_OK) CannotWrite(a.get());
}

ExtractionResult ExtractAttachmentArchive(int archiveFd, const std::filesystem::path& folder, bool digest,
                                          std::uint64_t freeSpaceReserve) {
  ScopedUtf8Locale utf8;
  ExtractionResult result;
  std::uint64_t budget = SpaceBudget(folder, freeSpaceReserve);
  // First the headers alone: a damaged directory or a total that does not fit
  // stops before any file is written.
  const std::uint64_t declared = DeclaredTotal(archiveFd, result.error);
  if (!result.error.empty()) return result;
  if (declared > budget) {
    result.error = NoSpace(freeSpaceReserve);
    return result;
  }
  auto a = OpenReader(archiveFd, result.error);
  if (!a) return result;
  std::set<std::filesystem::path> used;
  std::map<std::filesystem::path, int> next;
  for (;;) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_FAILED) continue;  // this entry is unreadable; the next ones may not be
    if ((r != ARCHIVE_OK && r != ARCHIVE_WARN) || !entry) {
      result.error = Damaged(a.get());
      break;
    }
    if (!Extractable(entry)) continue;
    const std::string name = EntryName(entry);
    const auto place = UniquePlace(folder, name, used, next);
    if (!place) continue;
    ExtractedAttachment item{name, *place, 0, {}};
    std::string error = WriteEntry(a.get(), entry, *place, digest, budget, NoSpace(freeSpaceReserve), item);
    if (!error.empty()) {
      ::unlink(place->c_str());
      result.error = std::move(error);
      break;
    }
    used.insert(*place);
    result.extracted.push_back(std::move(item));
  }
  return result;
}

}  // namespace lockleaf::store
