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
static_assert(kChunk % 16 == 0);
}  // namespace

ArchivePump::ArchivePump(ArchiveCipher mode, std::string_view passPhrase, ChunkSink sink)
    : mode_(mode), sink_(std::move(sink)), buffer_(std::make_unique<char[]>(kChunk)) {
  if (mode_ != ArchiveCipher::kNone) {
    cipher_.InitFromPassPhrase<crypto::TSha1>(passPhrase);
    out_[0] = std::make_unique<char[]>(kChunk);
    out_[1] = std::make_unique<char[]>(kChunk);
  }
}

ArchivePump::~ArchivePump() {
  if (digest_.valid()) digest_.wait();
  crypto::SecureWipe(buffer_.get(), kChunk);
  for (auto& out : out_)
    if (out) crypto::SecureWipe(out.get(), kChunk);
  cipher_.Wipe();
}

void ArchivePump::StartDigest(const char* bytes, std::size_t size) {
  auto digest = [this, bytes, size] { md5_.Update({reinterpret_cast<const std::uint8_t*>(bytes), size}); };
  try {
    digest_ = std::async(std::launch::async, digest);
  } catch (const std::system_error&) {
    digest();
  }
}

void ArchivePump::JoinDigest() {
  if (digest_.valid()) digest_.get();
}

void ArchivePump::Flush() {
  if (used_ == 0) return;
  const auto* in = reinterpret_cast<const std::uint8_t*>(buffer_.get());
  switch (mode_) {
    case ArchiveCipher::kEncrypt: {
      // The plain chunk is digested while it is encrypted into the other buffer.
      char* out = out_[current_].get();
      StartDigest(buffer_.get(), used_);
      cipher_.Encrypt({in, used_}, {reinterpret_cast<std::uint8_t*>(out), used_});
      JoinDigest();
      if (sink_) sink_({out, used_});
      break;
    }
    case ArchiveCipher::kDecrypt: {
      // The plain chunk is digested while the sink takes it and the next
      // chunk is decrypted into the other buffer.
      char* out = out_[current_].get();
      cipher_.Decrypt({in, used_}, {reinterpret_cast<std::uint8_t*>(out), used_});
      JoinDigest();
      StartDigest(out, used_);
      if (sink_) sink_({out, used_});
      current_ = 1 - current_;
      break;
    }
    case ArchiveCipher::kNone:
      JoinDigest();
      md5_.Update({in, used_});
      if (sink_) sink_({buffer_.get(), used_});
      break;
  }
  used_ = 0;
}

void ArchivePump::Update(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t take = std::min(bytes.size(), kChunk - used_);
    std::memcpy(buffer_.get() + used_, bytes.data(), take);
    used_ += take;
    bytes.remove_prefix(take);
    if (used_ == kChunk) Flush();
  }
}

std::string ArchivePump::Final() {
  Flush();
  JoinDigest();
  const auto digest = md5_.Final();
  return crypto::HexLower({digest.data(), digest.size()});
}

std::string PumpArchive(int source, ArchiveCipher mode, std::string_view passPhrase, const ChunkSink& sink) {
  ArchivePump pump(mode, passPhrase, sink);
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
