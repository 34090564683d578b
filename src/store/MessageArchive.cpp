// ZIP packing through libarchive and safe extraction of what the ZIP reader
// hands over.
#include "store/MessageArchive.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <future>
#include <system_error>
#include <thread>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "crypto/Hex.h"
#include "crypto/Sha256.h"
#include "store/ExtractTarget.h"
#include "store/FileNames.h"
#include "store/MessageArchiveWriter.h"
#include "store/StoreError.h"
#include "store/WorkFile.h"
#include "store/ZipReader.h"

namespace lockleaf::store {
namespace {

constexpr size_t kChunk = 1 << 20;

// libarchive converts entry names through the thread's character set, and
// from a UTF-8 one it normalises them (NFD becomes NFC) and fails on bytes
// that are not UTF-8. Under "C" it takes the name bytes as they are; the
// UTF-8 flag is set afterwards. A locale for this thread alone, during one
// archive operation, leaves the process's locale alone.
class ScopedCLocale {
 public:
  ScopedCLocale() : locale_(::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr))) {
    if (locale_) previous_ = ::uselocale(locale_);
  }
  ~ScopedCLocale() {
    if (locale_) {
      ::uselocale(previous_);
      ::freelocale(locale_);
    }
  }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t locale_;
  locale_t previous_ = nullptr;
};

struct ArchiveWriteFree {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// libarchive may have no text for an error (a null pointer): never build a
// string from that.
std::string ArchiveErrorText(archive* a) {
  const char* text = a ? archive_error_string(a) : nullptr;
  return text && *text ? std::string(text) : std::string("unknown archive error");
}

[[noreturn]] void CannotWrite(archive* a) {
  throw StoreError("Cannot write the attachment archive: " + ArchiveErrorText(a));
}

[[noreturn]] void CannotRead(const std::filesystem::path& file) {
  throw StoreError("Cannot read the attachment " + file.string());
}

void WriteEntries(archive* a, std::span<const std::filesystem::path> files, const ProgressHook& progress) {
  auto buffer = std::make_unique<char[]>(kChunk);
  std::uint64_t all = 0, done = 0;
  if (progress) {
    for (const auto& file : files) {
      std::error_code ec;
      const auto size = std::filesystem::file_size(file, ec);
      if (!ec) all += size;
    }
  }
  for (const auto& file : files) {
    UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) CannotRead(file);
    long long got = ReadFull(in.get(), {buffer.get(), kChunk});
    if (got < 0) CannotRead(file);
    const bool deflate = SampleCompresses(buffer.get(), static_cast<size_t>(std::min<ssize_t>(got, kSampleSize)));
    if ((deflate ? archive_write_zip_set_compression_deflate(a) : archive_write_zip_set_compression_store(a)) !=
        ARCHIVE_OK)
      CannotWrite(a);

    std::unique_ptr<archive_entry, EntryFree> entry(archive_entry_new());
    if (!entry) throw StoreError("Out of memory while writing the attachment archive");
    archive_entry_copy_pathname(entry.get(), file.filename().c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), st.st_size);
    archive_entry_set_mtime(entry.get(), st.st_mtime, 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK) CannotWrite(a);
    la_int64_t total = 0;
    while (got > 0) {
      if (archive_write_data(a, buffer.get(), static_cast<size_t>(got)) != got) CannotWrite(a);
      total += got;
      done += static_cast<std::uint64_t>(got);
      if (progress) progress(done, all);
      got = ReadFull(in.get(), {buffer.get(), kChunk});
      if (got < 0) CannotRead(file);
    }
    // A file that changed size while being read would leave a broken entry.
    if (total != st.st_size) CannotRead(file);
    if (archive_write_finish_entry(a) != ARCHIVE_OK) CannotWrite(a);
  }
}

bool IsAscii(std::string_view name) {
  for (unsigned char c : name)
    if (c >= 0x80) return false;
  return true;
}

// Refused before anything is written: the entry names must be UTF-8, and
// every reader shows the refused name the same way.
void CheckNames(std::span<const std::filesystem::path> files) {
  for (const auto& file : files) {
    const std::string leaf = file.filename().string();
    if (!IsWellFormedUtf8(leaf))
      throw StoreError("The attachment " + QuotedEntryName(file.string()) +
                       " cannot be stored: its file name is not UTF-8 (the bytes shown as %XX); rename it first");
  }
}

// libarchive wrote the names as they are, without the UTF-8 flag: set it on
// every name that is not ASCII, as a UTF-8 writer does.
void MarkUtf8Names(int archiveFd) {
  const ZipDirectory written = ReadZipDirectory(archiveFd);
  if (!written.error.empty()) throw StoreError("Cannot write the attachment archive: " + written.error);
  for (const auto& entry : written.entries)
    if (!IsAscii(entry.name) && !MarkZipNameUtf8(archiveFd, entry)) throw StoreError(std::string(kFileIoError));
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

std::string Damaged(std::string_view what) { return "The attachment archive is damaged: " + std::string(what); }

std::string Quoted(std::string_view visibleName) {
  std::string out(1, '"');
  out.append(QuotedEntryName(visibleName)).push_back('"');
  return out;
}

bool IsDeviceOrPipe(const ZipEntry& entry) {
  const unsigned type = entry.UnixType();
  return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// The declared size of every entry that would be written.
std::uint64_t DeclaredTotal(const ZipDirectory& dir) {
  std::uint64_t total = 0;
  for (const auto& e : dir.entries)
    if (!e.Folder() && !IsDeviceOrPipe(e)) total = AddSaturating(total, e.size);
  return total;
}

std::filesystem::path Below(std::filesystem::path at, const std::vector<std::string>& parts) {
  for (const auto& part : parts) at /= part;
  return at;
}

// Entries this large are read on threads of their own, several at once.
constexpr std::uint64_t kReadApart = std::uint64_t(1) << 20;

std::size_t ReadersAtOnce() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 4);
}

class Extractor {
 public:
  Extractor(int archiveFd, const std::filesystem::path& folder, bool digest, std::uint64_t reserve)
      : archiveFd_(archiveFd), folder_(folder), digest_(digest), reserve_(reserve) {}

  ExtractionResult Run() {
    dir_ = ReadZipDirectory(archiveFd_);
    const ZipDirectory& dir = dir_;
    if (!dir.error.empty()) {
      result_.error = Damaged(dir.error);
      result_.damaged = true;
      return std::move(result_);
    }
    // Room for every entry at once: a growing vector would hold two copies
    // while it moves, which for many entries is much of the peak.
    result_.entries.reserve(dir.entries.size());
    result_.extracted.reserve(static_cast<std::size_t>(
        std::count_if(dir.entries.begin(), dir.entries.end(), [](const ZipEntry& e) { return !e.Folder(); })));
    budget_ = SpaceBudget(folder_, reserve_);
    std::string stop;
    if (DeclaredTotal(dir) > budget_) stop = NoSpace(reserve_);
    root_ = UniqueFd(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (stop.empty() && root_.get() < 0) stop = std::string(kFileIoError);
    const bool stoppedBefore = !stop.empty();
    for (std::size_t i = 0; i < dir.entries.size() && stop.empty(); ++i) stop = Extract(dir.entries[i], i);
    if (stop.empty()) stop = FinishPending(0);
    if (overflow_ > 0)
      result_.notices.push_back(std::to_string(overflow_) + " more attachments were not extracted: " + overflowText_);
    if (!stop.empty()) {
      // The entries not reached are counted in one notice; entries names each.
      std::size_t i = stoppedBefore ? 0 : stoppedAt_ + 1;
      const std::size_t notReached = dir.entries.size() - i;
      for (; i < dir.entries.size(); ++i)
        result_.entries.push_back({VisibleEntryName(dir.entries[i].name), {}, "not reached: " + stop, false});
      if (notReached > 0)
        result_.notices.push_back(std::to_string(notReached) + " attachment(s) were not extracted: " + stop);
      result_.error = stop;
    }
    return std::move(result_);
  }

 private:
  // A file entry from its part file to its place. Its data may be read on
  // another thread; everything else happens here, in archive order.
  struct Pending {
    Pending(std::size_t i, ArchiveEntryOutcome o, std::filesystem::path w, std::filesystem::path in, std::string l,
            UniqueFd folder, PartFile file)
        : index(i), outcome(std::move(o)), where(std::move(w)), inside(std::move(in)), leaf(std::move(l)),
          at(std::move(folder)),
          out(std::move(file)), item{outcome.name, {}, 0, {}} {}
    std::size_t index;
    ArchiveEntryOutcome outcome;
    std::filesystem::path where;
    std::filesystem::path inside;  // where, relative to the folder extracted into
    std::string leaf;
    UniqueFd at;  // the folder of out: outlives it
    PartFile out;
    ExtractedAttachment item;
    crypto::Sha256Hasher hasher;
    std::string stop, damage;
    ZipReadScratch scratch;      // when read apart
    std::future<void> reading;   // last: waited for before the rest goes
  };

  // One entry; returns the error that stops the extraction, empty to go on.
  std::string Extract(const ZipEntry& entry, std::size_t index) {
    ArchiveEntryOutcome outcome{VisibleEntryName(entry.name), {}, {}, entry.Folder()};
    const auto path = SplitEntryName(outcome.name, outcome.folder);
    if (entry.UnixType() == S_IFLNK) {
      outcome.problem = "it is a link";
    } else if (IsDeviceOrPipe(entry)) {
      outcome.problem = "it is not a regular file";
    } else if (!path) {
      outcome.problem = "its name is empty, absolute or leads out of the folder";
    } else if (!outcome.folder && entry.Encrypted()) {
      outcome.problem = "it is encrypted";
    }
    // Only large files of the top folder are read apart: no folder is made
    // for an entry before the ones ahead of it have ended.
    const bool apart = outcome.problem.empty() && !outcome.folder && path->folders.empty() &&
                       entry.compressedSize >= kReadApart && readers_ > 1;
    if (std::string stop = FinishPending(apart ? readers_ - 1 : 0); !stop.empty()) return stop;
    if (!outcome.problem.empty()) return Refuse(std::move(outcome));

    UniqueFd at = OpenEntryFolder(root_.get(), path->folders);
    if (at.get() < 0) {
      if (errno == ENOSPC || errno == EDQUOT || errno == EIO)
        return Stop(std::move(outcome), std::string(kFileIoError), index);
      outcome.problem = "a folder on its path is a link or a file, or cannot be made";
      return Refuse(std::move(outcome));
    }
    std::filesystem::path where = Below(folder_, path->folders);
    std::filesystem::path inside = Below({}, path->folders);
    if (outcome.folder) {
      outcome.relative = std::move(inside);
      result_.entries.push_back(std::move(outcome));
      return {};
    }

    PartFile out = PartFile::Create(at.get());
    if (out.Fd() < 0) return Stop(std::move(outcome), std::string(kFileIoError), index);
    auto job = std::make_unique<Pending>(index, std::move(outcome), std::move(where), std::move(inside), path->leaf,
                                         std::move(at),
                                         std::move(out));
    if (!apart) {
      Read(*job, entry, scratch_);
      return Finish(*job);
    }
    Pending& p = *job;
    try {
      p.reading = std::async(std::launch::async, [this, &p, &entry] { Read(p, entry, p.scratch); });
    } catch (const std::system_error&) {
      Read(p, entry, p.scratch);  // no thread to spare: here
    }
    pending_.push_back(std::move(job));
    return {};
  }

  // The entry's data into its part file; touches nothing but p.
  void Read(Pending& p, const ZipEntry& entry, ZipReadScratch& scratch) const {
    p.damage = ReadZipEntryData(archiveFd_, dir_, entry, [&p, this](std::span<const char> bytes) {
      if (!WriteAll(p.out.Fd(), {bytes.data(), bytes.size()})) return p.stop = std::string(kFileIoError);
      if (digest_) p.hasher.Update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
      p.item.size += bytes.size();
      return std::string();
    }, scratch);
  }

  // Finishes the entries read apart, in order, until at most keep are left;
  // after a stop the others are dropped (not reached).
  std::string FinishPending(std::size_t keep) {
    while (pending_.size() > keep) {
      const std::unique_ptr<Pending> p = std::move(pending_.front());
      pending_.pop_front();
      if (p->reading.valid()) p->reading.get();
      if (std::string stop = Finish(*p); !stop.empty()) {
        pending_.clear();
        return stop;
      }
    }
    return {};
  }

  // A read entry: kept under its name, or refused, or the end of it all.
  std::string Finish(Pending& p) {
    if (p.stop.empty() && p.damage.empty()) {
      if (p.item.size > budget_) p.stop = NoSpace(reserve_);
      else if (::fchmod(p.out.Fd(), 0600) != 0) p.stop = std::string(kFileIoError);
    }
    if (!p.stop.empty()) return Stop(std::move(p.outcome), p.stop, p.index);
    if (!p.damage.empty()) {
      p.outcome.problem = p.damage;
      result_.damaged = true;
      if (result_.error.empty()) result_.error = Damaged("the entry " + Quoted(p.outcome.name) + ": " + p.damage);
      return Refuse(std::move(p.outcome));
    }
    // Only names that clashed are remembered: a name placed as it is leaves
    // nothing to skip for the next entry of that name.
    std::string key = (p.where / p.leaf).native();
    const auto known = next_.find(key);
    int next = known == next_.end() ? 0 : known->second;
    const auto leaf = p.out.Place(p.leaf, next);
    if (!leaf) return Stop(std::move(p.outcome), std::string(kFileIoError), p.index);
    if (known != next_.end()) known->second = next;
    else if (next != 0) next_.emplace(std::move(key), next);
    budget_ -= p.item.size;
    p.item.path = p.where / *leaf;
    if (digest_) {
      const auto d = p.hasher.Final();
      p.item.sha256 = crypto::HexLower({d.data(), d.size()});
    }
    p.outcome.relative = p.inside / *leaf;
    result_.entries.push_back(std::move(p.outcome));
    result_.extracted.push_back(std::move(p.item));
    return {};
  }

  // The entry failed in a way that stops the extraction.
  std::string Stop(ArchiveEntryOutcome outcome, std::string error, std::size_t index) {
    stoppedAt_ = index;
    outcome.problem = error;
    Refuse(std::move(outcome));
    return error;
  }

  // Names the entry in a notice of its own; past kOwnNotices in one more
  // notice for all the others, so that a hostile archive cannot bury the user
  // in messages.
  std::string Refuse(ArchiveEntryOutcome outcome) {
    if (ownNotices_ < kOwnNotices) {
      ++ownNotices_;
      result_.notices.push_back("The attachment " + Quoted(outcome.name) + " was not extracted: " + outcome.problem);
    } else {
      ++overflow_;
      overflowText_.append(overflow_ > 1 ? "; " : "").append(Quoted(outcome.name));
      overflowText_.append(" (").append(outcome.problem).push_back(')');
    }
    result_.entries.push_back(std::move(outcome));
    return {};
  }

  static constexpr std::size_t kOwnNotices = 10;

  int archiveFd_;
  std::filesystem::path folder_;
  bool digest_;
  std::uint64_t reserve_;
  std::uint64_t budget_ = 0;
  std::size_t readers_ = ReadersAtOnce();
  std::size_t stoppedAt_ = 0;  // the entry that stopped the extraction
  UniqueFd root_;
  std::unordered_map<std::string, int> next_;  // per name that clashed: the number to try first
  ZipReadScratch scratch_;
  ZipDirectory dir_;
  std::deque<std::unique_ptr<Pending>> pending_;  // read apart, oldest first; goes before dir_
  std::size_t ownNotices_ = 0;
  std::size_t overflow_ = 0;  // entries named in the last notice
  std::string overflowText_;
  ExtractionResult result_;
};

}  // namespace

// One core is left to the writer.
unsigned PackersAtOnce() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 4u);
}

ParallelZipOutcome WriteAttachmentArchiveWhileRead(std::span<const std::filesystem::path> files, int archiveFd,
                                                   const std::function<void(std::uint64_t)>& written) {
  CheckNames(files);
  return WriteZipInParallel(files, archiveFd, PackersAtOnce(), written);
}

void WriteAttachmentArchive(std::span<const std::filesystem::path> files, int archiveFd,
                            const ProgressHook& progress, ArchiveWriter writer) {
  CheckNames(files);
  if (writer == ArchiveWriter::kParallel) {
    std::function<void(std::uint64_t)> read;
    std::uint64_t all = 0;
    if (progress) {
      for (const auto& file : files) {
        std::error_code ec;
        const auto size = std::filesystem::file_size(file, ec);
        if (!ec) all += size;
      }
      read = [&](std::uint64_t done) { progress(std::min(done, all), all); };
    }
    const off_t start = ::lseek(archiveFd, 0, SEEK_CUR);
    if (start >= 0 && WriteZipInParallel(files, archiveFd, PackersAtOnce(), nullptr, read) == ParallelZipOutcome::kWritten) {
      if (progress) progress(all, all);
      return;
    }
    // What the parallel writer began is dropped: the same bytes come from libarchive.
    if (start < 0 || ::ftruncate(archiveFd, start) != 0 || ::lseek(archiveFd, start, SEEK_SET) != start)
      throw StoreError(std::string(kFileIoError));
  }
  {
    ScopedCLocale rawNames;
    std::unique_ptr<archive, ArchiveWriteFree> a(archive_write_new());
    if (!a) throw StoreError("Out of memory while writing the attachment archive");
    if (archive_write_set_format_zip(a.get()) != ARCHIVE_OK) CannotWrite(a.get());
    archive_write_set_options(a.get(), "zip:compression-level=1");
    archive_write_set_bytes_per_block(a.get(), static_cast<int>(kChunk));
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open_fd(a.get(), archiveFd) != ARCHIVE_OK) CannotWrite(a.get());
    WriteEntries(a.get(), files, progress);
    if (archive_write_close(a.get()) != ARCHIVE_OK) CannotWrite(a.get());
  }
  MarkUtf8Names(archiveFd);
}

ExtractionResult ExtractAttachmentArchive(int archiveFd, const std::filesystem::path& folder, bool digest,
                                          std::uint64_t freeSpaceReserve) {
  return Extractor(archiveFd, folder, digest, freeSpaceReserve).Run();
}

}  // namespace lockleaf::store
