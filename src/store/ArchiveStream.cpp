// One pass over the archive: buffer, cipher, digest, hand on.
#include "store/ArchiveStream.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <system_error>

#include "crypto/Hex.h"
#include "crypto/Sha1.h"
#include "crypto/Wipe.h"
#include "store/StoreError.h"
#include "store/WorkFile.h"

namespace lockleaf::store {

namespace {
constexpr std::size_t kChunk = std::size_t(2) << 20;
// A full chunk must end on a 16-byte cipher block boundary, so that only the last chunk can hold a
// partial block.
static_assert(kChunk % 16 == 0);
}  // namespace

ArchivePump::ArchivePump(ArchiveCipher mode, std::string_view passPhrase, ChunkSink sink)
    : mode_(mode), sink_(std::move(sink)) {
  for (auto& b : buffers_) b = std::make_unique<char[]>(kChunk);
  if (mode_ != ArchiveCipher::kNone) cipher_.InitFromPassPhrase<crypto::TSha1>(passPhrase);
}

ArchivePump::ArchivePump(ArchiveCipher mode, const crypto::PassPhraseKey* key, ChunkSink sink)
    : mode_(mode), sink_(std::move(sink)) {
  for (auto& b : buffers_) b = std::make_unique<char[]>(kChunk);
  if (mode_ != ArchiveCipher::kNone) {
    if (key == nullptr) throw StoreError("No key for the attachment archive");
    key->Key(cipher_);
  }
}

ArchivePump::~ArchivePump() {
  // The worker uses the buffers and the cipher, so it must end before they are wiped. wait() is
  // used because get() would rethrow the worker's exception out of the destructor.
  if (pending_.valid()) pending_.wait();
  for (auto& b : buffers_) crypto::SecureWipe(b.get(), kChunk);
  cipher_.Wipe();
}

void ArchivePump::Process(char* bytes, std::size_t size) {
  const std::span<std::uint8_t> part(reinterpret_cast<std::uint8_t*>(bytes), size);
  switch (mode_) {
    case ArchiveCipher::kEncrypt:
      // The cipher works in place, so the plain bytes must be digested before they are
      // overwritten; decryption needs the reverse order.
      md5_.Update(part);
      cipher_.Encrypt(part, part);
      break;
    case ArchiveCipher::kDecrypt:
      cipher_.Decrypt(part, part);
      md5_.Update(part);
      break;
    case ArchiveCipher::kNone:
      md5_.Update(part);
      break;
  }
}

void ArchivePump::HandOnPending() {
  if (pendingSize_ == 0) return;
  // Waits until the chunk is processed and rethrows an exception from its worker, so a failed
  // chunk never reaches the sink.
  if (pending_.valid()) pending_.get();
  const std::size_t size = pendingSize_;
  // Cleared before the call, so a sink that throws is not given the same chunk again.
  pendingSize_ = 0;
  if (sink_) sink_({buffers_[pendingBuffer_].get(), size});
}

void ArchivePump::Flush() {
  if (used_ == 0) return;
  // The chunk before must be processed first: the cipher chains and the
  // digest runs in order.
  if (pending_.valid()) pending_.get();
  const int index = current_;
  char* bytes = buffers_[index].get();
  const std::size_t size = used_;
  std::future<void> job;
  try {
    job = std::async(std::launch::async, [this, bytes, size] { Process(bytes, size); });
  } catch (const std::system_error&) {
    // job stays invalid here, which later tells the waiting code that this chunk is already done.
    Process(bytes, size);  // no second thread: on this one
  }
  // The chunk before goes to the sink while this one is processed.
  HandOnPending();
  pending_ = std::move(job);
  pendingBuffer_ = index;
  pendingSize_ = size;
  // The other buffer is free again because its chunk has just gone to the sink; the view given to
  // the sink must therefore not be kept after the call.
  current_ = 1 - index;
  used_ = 0;
}

void ArchivePump::Update(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kChunk - used_);
    std::memcpy(buffers_[current_].get() + used_, bytes.data(), take);
    used_ += take;
    bytes.remove_prefix(take);
    // Flushing as soon as the buffer is full keeps used_ below kChunk, so each round takes at
    // least one byte.
    if (used_ == kChunk) Flush();
  }
}

std::string ArchivePump::Final() {
  Flush();
  // Flush leaves the last chunk pending; this waits for it and hands it on, so the digest is
  // complete before it is read.
  HandOnPending();
  const auto digest = md5_.Final();
  return crypto::HexLower({digest.data(), digest.size()});
}

std::string PumpArchive(int source, ArchiveCipher mode, std::string_view passPhrase, const ChunkSink& sink) {
  // No key is derived without a cipher; nullptr selects the overload that takes a key pointer.
  if (mode == ArchiveCipher::kNone) return PumpArchive(source, mode, nullptr, sink);
  const crypto::PassPhraseKey key = crypto::PassPhraseKey::Derive(passPhrase);
  return PumpArchive(source, mode, &key, sink);
}

std::string PumpArchive(int source, ArchiveCipher mode, const crypto::PassPhraseKey* key, const ChunkSink& sink) {
  ArchivePump pump(mode, key, sink);
  auto buffer = std::make_unique<char[]>(kChunk);
  std::uint64_t offset = 0;
  for (;;) {
    const long long got = ReadFullAt(source, offset, {buffer.get(), kChunk});
    if (got < 0) throw StoreError(std::string(kFileIoError));
    if (got == 0) break;
    pump.Update({buffer.get(), std::size_t(got)});
    offset += std::uint64_t(got);
  }
  crypto::SecureWipe(buffer.get(), kChunk);
  return pump.Final();
}

}  // namespace lockleaf::store
