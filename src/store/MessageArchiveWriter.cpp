// The attachment archive packed on several cores: workers read and deflate
// entries apart, several at once, within a bounded window of slots, and the
// writer lays them down in list order with the records of ZipRecords.h, so the
// archive comes out as the sequential writer lays it.
#include "store/MessageArchiveWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "store/ExtractTarget.h"
#include "store/MessageArchive.h"
#include "store/StoreError.h"
#include "store/WorkFile.h"
#include "store/ZipRecords.h"

namespace lockleaf::store {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kReadChunk = std::size_t(1) << 20;    // as the sequential writer reads
constexpr std::size_t kOutChunk = std::size_t(256) << 10;   // deflate output handed on at a time
constexpr std::size_t kWaitingCap = std::size_t(1) << 20;   // held by an entry the writer has not taken
constexpr std::size_t kWriteChunk = std::size_t(1) << 20;
// Below this the archive needs no ZIP64 field anywhere; well short of 4 GiB,
// so that no rule of the sequential writer near that size matters.
constexpr std::uint64_t kPlainZipLimit = 0xF0000000u;
// Entries whose sample shrinks by less than this share are stored.
constexpr double kStoreRatio = 0.95;

struct DeflaterEnd {
  void operator()(z_stream* z) const {
    deflateEnd(z);
    std::default_delete<z_stream>()(z);
  }
};

// One entry between its worker and the writer.
struct Slot {
  std::size_t index = 0;
  bool headed = false;     // head is set: the writer may start the entry
  bool done = false;       // the worker is finished with it
  bool sequential = false;
  std::string error;       // the file could not be read
  ZipEntryHead head;
  std::vector<std::string> pieces;  // compressed bytes not yet written
  std::size_t buffered = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressed = 0;
  std::condition_variable room;  // its worker waits here for the writer to catch up

  void Reuse(std::size_t next) {
    index = next;
    headed = done = sequential = false;
    error.clear();
    head = ZipEntryHead{};
    pieces.clear();
    buffered = 0;
    crc = 0;
    compressed = 0;
  }
};

// Every wait has a condition variable of its own and every wake goes to the
// one thread that waits for it: with many small entries a shared wake-up
// would cost more than the compression.
class ParallelZip {
 public:
  ParallelZip(std::span<const fs::path> files, int fd, unsigned workers,
              const std::function<void(std::uint64_t)>& written, const std::function<void(std::uint64_t)>& read)
      : files_(files),
        fd_(fd),
        workers_(std::max(1u, workers)),
        slots_(2 * workers_),
        progress_(written),
        readProgress_(read) {
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].index = i;
  }
  ParallelZip(const ParallelZip&) = delete;
  ParallelZip& operator=(const ParallelZip&) = delete;
  ~ParallelZip() { Stop(); }

  ParallelZipOutcome Run() {
    for (unsigned i = 0; i < workers_; ++i) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        if (threads_.empty()) return ParallelZipOutcome::kNeedsSequential;
        break;  // fewer threads than asked: still correct
      }
    }
    // Sized once: a directory that doubled as it grew would, with many
    // entries, hold three times its size for a moment.
    std::string directory;
    std::size_t directorySize = 0;
    for (const auto& file : files_) directorySize += kCentralSize + file.filename().native().size();
    directory.reserve(directorySize);
    std::vector<std::string> pieces;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      Slot& slot = slots_[i % slots_.size()];
      std::unique_lock lock(mutex_);
      writerWaits_ = i;
      ready_.wait(lock, [&] { return slot.index == i && (slot.headed || slot.done); });
      if (!slot.error.empty()) throw StoreError(slot.error);
      if (slot.sequential) return ParallelZipOutcome::kNeedsSequential;
      const ZipEntryHead head = slot.head;
      lock.unlock();
      const std::uint64_t offset = written_ + pending_.size();
      // Even stored whole with deflate's worst overhead the entry stays
      // clear of the 32-bit fields' end.
      if (offset + head.size + head.size / 512 + 4096 + head.name.size() > kPlainZipLimit)
        return ParallelZipOutcome::kNeedsSequential;
      Write(LocalHeader(head));
      for (;;) {
        lock.lock();
        ready_.wait(lock, [&] { return !slot.pieces.empty() || slot.done; });
        pieces.swap(slot.pieces);
        slot.buffered = 0;
        const bool finished = slot.done;
        lock.unlock();
        slot.room.notify_one();
        for (const auto& piece : pieces) Write(piece);
        pieces.clear();
        // Told from this thread, the caller's: the workers only count.
        if (readProgress_) readProgress_(read_.load(std::memory_order_relaxed));
        if (finished) break;
      }
      lock.lock();
      if (!slot.error.empty()) throw StoreError(slot.error);
      if (!slot.pieces.empty()) {
        for (const auto& piece : slot.pieces) Write(piece);
      }
      const std::uint32_t crc = slot.crc;
      const std::uint64_t compressed = slot.compressed;
      // The slot takes the entry one round of slots later.
      slot.Reuse(i + slots_.size());
      head_ = i + 1;
      Slot& nextSlot = slots_[(i + 1) % slots_.size()];
      lock.unlock();
      nextSlot.room.notify_one();
      window_.notify_one();

      Write(DataDescriptor(crc, compressed, head.size));
      CentralRecord(directory, head, crc, compressed, offset);
    }
    const std::uint64_t directoryOffset = written_ + pending_.size();
    if (directoryOffset + directory.size() + 200 > kPlainZipLimit) return ParallelZipOutcome::kNeedsSequential;
    Write(directory);
    Write(EndRecords(files_.size(), directoryOffset, directory.size()));
    Flush();
    return ParallelZipOutcome::kWritten;
  }

 private:
  void Stop() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    window_.notify_all();
    for (auto& slot : slots_) slot.room.notify_all();
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

  void Write(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kWriteChunk) Flush();
  }
  void Flush() {
    if (!WriteAll(fd_, pending_))
      throw StoreError("Cannot write the attachment archive: " +
                       std::error_code(errno, std::generic_category()).message());
    written_ += pending_.size();
    pending_.clear();
    if (progress_) progress_(written_);
  }

  // What a worker keeps from entry to entry.
  struct Tools {
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
    std::unique_ptr<char[]> out = std::make_unique_for_overwrite<char[]>(kOutChunk);
    std::unique_ptr<z_stream, DeflaterEnd> deflater;
  };

  // Takes entries in order while the window of slots has room.
  void Work() {
    Tools tools;
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock lock(mutex_);
        window_.wait(lock, [&] { return stopping_ || next_ >= files_.size() || next_ < head_ + slots_.size(); });
        if (stopping_ || next_ >= files_.size()) return;
        i = next_++;
      }
      Slot& slot = slots_[i % slots_.size()];
      Entry entry{*this, slot, i, {}, false};
      try {
        Pack(files_[i], entry, tools);
      } catch (const std::exception& e) {
        entry.Fail(e.what());
      }
    }
  }

  // One entry on its worker: what it has compressed and not yet handed on.
  struct Entry {
    ParallelZip& zip;
    Slot& slot;
    std::size_t index;
    std::string data;
    bool published = false;

    // Hands the header (the first time), the data gathered and, when
    // last, the end of the entry to the writer. An entry waits while it
    // holds its share, until the writer takes it. False when the archive is
    // given up.
    bool Publish(const ZipEntryHead* head, bool last, std::uint32_t crc = 0, std::uint64_t compressed = 0) {
      std::unique_lock lock(zip.mutex_);
      if (!data.empty()) {
        // The head too: reading runs ahead of a writer that waits on the disk.
        slot.room.wait(lock, [&] { return zip.stopping_ || slot.buffered < kWaitingCap; });
        if (zip.stopping_) return false;
        slot.buffered += data.size();
        slot.pieces.push_back(std::move(data));
        data.clear();
      }
      if (head && !slot.headed) {
        slot.head = *head;
        slot.headed = true;
      }
      if (last) {
        slot.crc = crc;
        slot.compressed = compressed;
        slot.done = true;
      }
      const bool wake = zip.writerWaits_ == index;
      lock.unlock();
      if (wake) zip.ready_.notify_one();
      return true;
    }
    void Fail(std::string why) {
      std::unique_lock lock(zip.mutex_);
      if (slot.error.empty()) slot.error = std::move(why);
      slot.done = true;
      const bool wake = zip.writerWaits_ == index;
      lock.unlock();
      if (wake) zip.ready_.notify_one();
    }
    void Sequential() {
      std::unique_lock lock(zip.mutex_);
      slot.sequential = true;
      slot.done = true;
      const bool wake = zip.writerWaits_ == index;
      lock.unlock();
      if (wake) zip.ready_.notify_one();
    }
  };

  // Reads and compresses one file.
  static void Pack(const fs::path& file, Entry& entry, Tools& tools) {
    const std::string cannotRead = "Cannot read the attachment " + file.string();
    char* const buffer = tools.buffer.get();
    char* const out = tools.out.get();
    UniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return entry.Fail(cannotRead);
    long long got = ReadFull(in.get(), {buffer, kReadChunk});
    if (got < 0) return entry.Fail(cannotRead);
    entry.zip.read_ += static_cast<std::uint64_t>(got);
    ZipEntryHead head;
    head.name = file.filename().string();
    head.deflate = SampleCompresses(buffer, static_cast<std::size_t>(std::min<ssize_t>(got, kSampleSize)));
    head.size = static_cast<std::uint64_t>(st.st_size);
    const auto dos = DosTime(st.st_mtime);
    if (!dos || st.st_mtime < 0 || st.st_mtime > 0x7FFFFFFF || head.size >= kPlainZipLimit)
      return entry.Sequential();
    head.dosTime = *dos;
    head.mtime = static_cast<std::uint32_t>(st.st_mtime);

    z_stream* z = nullptr;
    if (head.deflate) {
      if (!tools.deflater) {
        auto made = std::make_unique<z_stream>();
        if (deflateInit2(made.get(), 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
          throw StoreError("Out of memory while writing the attachment archive");
        tools.deflater.reset(made.release());
      } else if (deflateReset(tools.deflater.get()) != Z_OK) {
        throw StoreError("Cannot write the attachment archive: the compressor failed");
      }
      z = tools.deflater.get();
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t total = 0, compressed = 0;
    auto add = [&](const char* bytes, std::size_t size) {
      compressed += size;
      entry.data.append(bytes, size);
      return entry.data.size() < kOutChunk || entry.Publish(&head, false);
    };
    // Runs the deflater over what it was given; Z_FINISH: to the end of the stream.
    auto drain = [&](int flush) {
      for (;;) {
        z->next_out = reinterpret_cast<Bytef*>(out);
        z->avail_out = static_cast<uInt>(kOutChunk);
        const int r = deflate(z, flush);
        if (r == Z_STREAM_ERROR) throw StoreError("Cannot write the attachment archive: the compressor failed");
        const std::size_t made = kOutChunk - z->avail_out;
        if (made > 0 && !add(out, made)) return false;
        if (flush == Z_FINISH ? r == Z_STREAM_END : z->avail_out != 0) return true;
      }
    };
    while (got > 0) {
      const auto bytes = static_cast<std::size_t>(got);
      crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(bytes));
      total += bytes;
      if (z) {
        z->next_in = reinterpret_cast<Bytef*>(buffer);
        z->avail_in = static_cast<uInt>(bytes);
        if (!drain(Z_NO_FLUSH)) return;
      } else if (!add(buffer, bytes)) {
        return;
      }
      got = ReadFull(in.get(), {buffer, kReadChunk});
      if (got < 0) return entry.Fail(cannotRead);
      entry.zip.read_ += static_cast<std::uint64_t>(got);
    }
    // A file that changed size while being read would leave a broken entry.
    if (total != head.size) return entry.Fail(cannotRead);
    if (z) {
      z->next_in = nullptr;
      z->avail_in = 0;
      if (!drain(Z_FINISH)) return;
    }
    entry.Publish(&head, true, static_cast<std::uint32_t>(crc), compressed);
  }

  std::span<const fs::path> files_;
  int fd_;
  unsigned workers_;
  std::vector<Slot> slots_;  // entry i in slots_[i % size]
  const std::function<void(std::uint64_t)>& progress_;
  const std::function<void(std::uint64_t)>& readProgress_;
  std::atomic<std::uint64_t> read_{0};  // bytes of the files the workers have read
  std::mutex mutex_;
  std::condition_variable window_;  // workers wait for an entry to take
  std::condition_variable ready_;   // the writer waits for its entry
  std::size_t next_ = 0;            // the next entry a worker takes; guarded by mutex_
  std::size_t head_ = 0;            // the entry being written; guarded by mutex_
  std::size_t writerWaits_ = 0;     // the entry the writer waits for; guarded by mutex_
  bool stopping_ = false;           // guarded by mutex_
  std::string pending_;             // the writer's own
  std::uint64_t written_ = 0;
  std::vector<std::thread> threads_;  // last: stopped before the rest goes
};

}  // namespace

bool SampleCompresses(const char* data, std::size_t size) {
  if (size < 512) return true;
  uLongf bound = compressBound(static_cast<uLong>(size));
  auto out = std::make_unique_for_overwrite<Bytef[]>(bound);
  if (compress2(out.get(), &bound, reinterpret_cast<const Bytef*>(data), static_cast<uLong>(size), 1) != Z_OK)
    return true;
  return static_cast<double>(bound) < kStoreRatio * static_cast<double>(size);
}

ParallelZipOutcome WriteZipInParallel(std::span<const fs::path> files, int archiveFd, unsigned workers,
                                      const std::function<void(std::uint64_t)>& written,
                                      const std::function<void(std::uint64_t)>& read) {
  return ParallelZip(files, archiveFd, workers, written, read).Run();
}

}  // namespace lockleaf::store
