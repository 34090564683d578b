// ZIP packing and safe extraction through libarchive.
#include "store/MessageArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "crypto/Hex.h"
#include "crypto/Sha256.h"
#include "store/FileNames.h"
#include "store/StoreError.h"

namespace lockleaf::store {
namespace {

// libarchive leaves the error text null for some damaged archives.
std::string ArchiveErrorText(archive* a) {
  const char* text = archive_error_string(a);
  return text ? text : "unknown archive error";
}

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
      throw StoreError(std::string("Cannot write the attachment archive: ") + ArchiveErrorText(a));

    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), file.filename().c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), st.st_size);
    archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK)
      throw StoreError(std::string("Cannot write the attachment archive: ") + ArchiveErrorText(a));
    la_int64_t total = 0;
    while (got > 0) {
      if (archive_write_data(a, buffer.get(), static_cast<size_t>(got)) != got)
        throw StoreError(std::string("Cannot write the attachment archive: ") + ArchiveErrorText(a));
      total += got;
      got = ReadFull(in.get(), buffer.get(), kChunk);
      if (got < 0) CannotRead(file);
    }
    // A file that changed size while being read would leave a broken entry.
    if (total != st.st_size) CannotRead(file);
    if (archive_write_finish_entry(a) != ARCHIVE_OK)
      throw StoreError(std::string("Cannot write the attachment archive: ") + ArchiveErrorText(a));
  }
}

}  // namespace

void WriteAttachmentArchive(std::span<const std::filesystem::path> files, const std::filesystem::path& archivePath) {
  ScopedUtf8Locale utf8;
  std::error_code ec;
  std::filesystem::remove(archivePath, ec);
  try {
    std::unique_ptr<archive, ArchiveWriteFree> a(archive_write_new());
    if (!a || archive_write_set_format_zip(a.get()) != ARCHIVE_OK)
      throw StoreError("Cannot write the attachment archive");
    // Non-ASCII names carry the UTF-8 flag.
    archive_write_set_options(a.get(), "zip:hdrcharset=UTF-8");
    archive_write_set_options(a.get(), "zip:compression-level=1");
    if (archive_write_open_filename(a.get(), archivePath.c_str()) != ARCHIVE_OK)
      throw StoreError(std::string(kFileIoError));
    WriteEntries(a.get(), files);
    if (archive_write_close(a.get()) != ARCHIVE_OK)
      throw StoreError(std::string("Cannot write the attachment archive: ") + ArchiveErrorText(a.get()));
  } catch (...) {
    std::filesystem::remove(archivePath, ec);
    throw;
  }
}

ExtractionResult ExtractAttachmentArchive(const std::filesystem::path& archivePath,
                                          const std::filesystem::path& folder, bool digest) {
  ScopedUtf8Locale utf8;
  ExtractionResult result;
  std::unique_ptr<archive, ArchiveReadFree> a(archive_read_new());
  if (!a) {
    result.error = "Cannot read the attachment archive";
    return result;
  }
  archive_read_support_format_zip_seekable(a.get());
  if (archive_read_open_filename(a.get(), archivePath.c_str(), kChunk) != ARCHIVE_OK) {
    result.error = std::string("The attachment archive is damaged: ") + ArchiveErrorText(a.get());
    return result;
  }
  for (;;) {
    archive_entry* entry = nullptr;
    int r = archive_read_next_header(a.get(), &entry);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_FAILED) continue;  // this entry is unreadable; the next ones may not be
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
      result.error = std::string("The attachment archive is damaged: ") + ArchiveErrorText(a.get());
      break;
    }
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = archive_entry_pathname(entry);
    const std::string name = utf8 ? utf8 : (raw ? raw : "");
    if (archive_entry_filetype(entry) != AE_IFREG || archive_entry_hardlink(entry) ||
        archive_entry_symlink(entry))
      continue;
    std::error_code ec;
    const auto place = MakeArchiveEntryPlace(folder, name, ec);
    if (!place || ec) continue;
    const auto& target = *place;

    Fd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (out.get() < 0) {
      result.error = std::string(kFileIoError);
      break;
    }
    ExtractedAttachment item{name, target, 0, {}};
    crypto::Sha256Hasher hasher;
    bool failed = false;
    for (;;) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      int rr = archive_read_data_block(a.get(), &block, &size, &offset);
      if (rr == ARCHIVE_EOF) break;
      if (rr != ARCHIVE_OK && rr != ARCHIVE_WARN) {
        result.error = std::string("The attachment archive is damaged: ") + ArchiveErrorText(a.get());
        failed = true;
        break;
      }
      // Sparse gaps never occur in ZIP entries; data arrives in order.
      const char* p = static_cast<const char*>(block);
      size_t left = size;
      while (left > 0) {
        ssize_t n = ::write(out.get(), p, left);
        if (n < 0) {
          if (errno == EINTR) continue;
          result.error = std::string(kFileIoError);
          failed = true;
          break;
        }
        p += n;
        left -= static_cast<size_t>(n);
      }
      if (failed) break;
      if (digest) hasher.Update({static_cast<const std::uint8_t*>(block), size});
      item.size += size;
    }
    if (!out.Close() && !failed) {
      result.error = std::string(kFileIoError);
      failed = true;
    }
    if (failed) {
      std::filesystem::remove(target, ec);
      // An earlier entry of the same name lived in this file: it is gone too.
      std::erase_if(result.extracted, [&](const ExtractedAttachment& e) {
        return e.path.lexically_normal() == target.lexically_normal();
      });
      break;
    }
    if (digest) {
      auto d = hasher.Final();
      item.sha256 = crypto::HexLower({d.data(), d.size()});
    }
    result.extracted.push_back(std::move(item));
  }
  return result;
}

}  // namespace lockleaf::store
