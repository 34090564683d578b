// Sealing and opening draft bytes. The payload is laid out directly in the
// output buffer and encrypted in place, so no second plain copy of the text
// exists; on the way back the tag is checked before anything is decrypted.
#include "store/DraftFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "crypto/AesCtr.h"
#include "crypto/Hmac.h"
#include "store/DraftKeys.h"

namespace lockleaf::store::draft {
namespace {

constexpr std::array<std::uint8_t, 8> kMagic = {'L', 'L', 'D', 'R', 'A', 'F', 'T', 0};
// PeekHead refuses any other version, so a change of the layout needs a new number here.
constexpr std::uint8_t kVersion = 2;
// Message type, time and file name length. This is also the smallest payload: a draft with no file
// name and no text has exactly these 16 bytes.
constexpr std::size_t kPayloadFixedBytes = 4 + 8 + 4;

// Fills from the last byte back: 304 in two bytes becomes 01 30. Higher bits that do not fit are
// dropped without notice, so SealDraft checks the lengths before it stores them.
void PutBigEndian(std::uint8_t* p, std::uint64_t v, int bytes) noexcept {
  for (int i = bytes - 1; i >= 0; --i, v >>= 8) p[i] = static_cast<std::uint8_t>(v);
}
std::uint64_t GetBigEndian(const std::uint8_t* p, int bytes) noexcept {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

[[noreturn]] void Damaged() { throw DraftError(DraftError::Kind::kDamaged); }

// The plain payload bytes, wiped however the scope ends.
struct PlainBuffer {
  explicit PlainBuffer(std::span<std::uint8_t> b) : bytes(b) {}
  PlainBuffer(const PlainBuffer&) = delete;
  PlainBuffer& operator=(const PlainBuffer&) = delete;
  // Wipes whatever the span covers at this moment. Setting the span to empty calls the wipe off,
  // which SealDraft does once the bytes are ciphertext.
  ~PlainBuffer() { crypto::SecureWipe(bytes.data(), bytes.size()); }
  std::span<std::uint8_t> bytes;
};

crypto::AesCtr::CounterBlock CounterFrom(const std::uint8_t* iv) {
  crypto::AesCtr::CounterBlock c{};
  std::memcpy(c.data(), iv, c.size());
  return c;
}

}  // namespace

std::string SealDraft(const Draft& draft, const DraftWrap& wrap, pubkey::RandomSource& random) {
  // Taken first because it throws for NoDraftKey, before any random bytes are drawn.
  const DraftWrapKind kind = KindOf(wrap);
  DataKey dataKey;
  DrawRandomBytes(random, dataKey.bytes);
  const std::vector<std::uint8_t> wrapped = WrapDataKey(dataKey, wrap, random);
  // The header has two bytes for this length and the payload four for the file name's. A longer
  // value would be cut and the offsets read back would be wrong.
  if (wrapped.size() > 0xFFFF) throw StoreError("The draft key is too large to store");
  if (draft.fileName.size() > std::numeric_limits<std::uint32_t>::max())
    throw StoreError("The document's file name is too long for a draft");
  DerivedKeys keys;
  DeriveKeys(dataKey, keys);

  const std::string label = CutLabel(draft.label);
  // With a 5-byte label, a 40-byte wrapped key, no file name and 10 bytes of text: the wrapped key
  // is at 12 + 1 + 5 = 18, the IV at 58, the payload at 74 with 26 bytes, and the file has 74 + 26
  // + 32 = 132 bytes. OpenDraft computes the same offsets, so both must change together.
  const std::size_t wrappedAt = kHeaderBytes + 1 + label.size();
  const std::size_t payloadSize = kPayloadFixedBytes + draft.fileName.size() + draft.text.size();
  const std::size_t ivAt = wrappedAt + wrapped.size();
  const std::size_t payloadAt = ivAt + kIvBytes;
  std::string file(payloadAt + payloadSize + kTagBytes, '\0');
  auto* out = reinterpret_cast<std::uint8_t*>(file.data());

  std::memcpy(out, kMagic.data(), kMagic.size());
  out[8] = kVersion;
  out[9] = static_cast<std::uint8_t>(kind);
  PutBigEndian(out + 10, wrapped.size(), 2);
  out[kHeaderBytes] = static_cast<std::uint8_t>(label.size());
  std::memcpy(out + kHeaderBytes + 1, label.data(), label.size());
  std::memcpy(out + wrappedAt, wrapped.data(), wrapped.size());
  DrawRandomBytes(random, {out + ivAt, kIvBytes});

  crypto::AesCtr cipher(keys.cipher.bytes, CounterFrom(out + ivAt));
  {
    // Until it is encrypted, the payload region holds the plain text.
    PlainBuffer plain({out + payloadAt, payloadSize});
    std::uint8_t* p = plain.bytes.data();
    // The cast keeps the bit pattern of a negative type: -1 is stored as FF FF FF FF, and
    // OpenDraft gets -1 back through int32_t.
    PutBigEndian(p, static_cast<std::uint32_t>(draft.messageType), 4);
    PutBigEndian(p + 4, static_cast<std::uint64_t>(draft.savedAt.time_since_epoch().count()), 8);
    PutBigEndian(p + 12, draft.fileName.size(), 4);
    std::memcpy(p + kPayloadFixedBytes, draft.fileName.data(), draft.fileName.size());
    std::memcpy(p + kPayloadFixedBytes + draft.fileName.size(), draft.text.data(), draft.text.size());
    cipher.Apply(plain.bytes, plain.bytes);
    // Without this the destructor would overwrite the ciphertext just made. If something throws
    // earlier, the span is still set and the plain text is wiped.
    plain.bytes = {};  // now ciphertext: nothing left to wipe
  }

  // Computed after the encryption and over the head as well, so a changed label, wrapped key or IV
  // fails the check in OpenDraft just as changed text does.
  const crypto::HmacSha256Tag tag = crypto::HmacSha256Of(keys.mac.bytes, {out, payloadAt + payloadSize});
  std::memcpy(out + payloadAt + payloadSize, tag.data(), tag.size());
  return file;
}

std::string CutLabel(std::string_view leaf) {
  if (leaf.size() > 255) {
    leaf = leaf.substr(0, 255);
    // Back over continuation bytes, then drop the lead byte whose character was cut.
    std::size_t end = leaf.size();
    while (end > 0 && (static_cast<unsigned char>(leaf[end - 1]) & 0xC0) == 0x80) --end;
    // With 254 ASCII bytes and then the two bytes C3 A9, the cut at 255 leaves C3 at the end. It
    // needs 2 bytes and has 1, so the label ends at 254. A last character that is complete stays.
    if (end > 0 && static_cast<unsigned char>(leaf[end - 1]) >= 0xC0) {
      const unsigned char lead = static_cast<unsigned char>(leaf[end - 1]);
      const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (leaf.size() - (end - 1) < need) leaf = leaf.substr(0, end - 1);
    }
  }
  return std::string(leaf);
}

std::optional<DraftHead> PeekHead(std::span<const std::uint8_t> head) {
  // The size test comes first: it guarantees the 13 bytes up to and including the label length,
  // which the reads below and in OpenDraft depend on.
  if (head.size() < kHeaderBytes + 1 || !std::equal(kMagic.begin(), kMagic.end(), head.begin()) ||
      head[8] != kVersion)
    return std::nullopt;
  DraftHead out{};
  if (head[9] == static_cast<std::uint8_t>(DraftWrapKind::kMessageKey))
    out.wrap = DraftWrapKind::kMessageKey;
  else if (head[9] == static_cast<std::uint8_t>(DraftWrapKind::kOwnPublicKey))
    out.wrap = DraftWrapKind::kOwnPublicKey;
  else
    return std::nullopt;
  const std::size_t labelSize = head[kHeaderBytes];
  // The label length is a claim of the file. If fewer bytes follow, the head is refused rather
  // than given with part of a label.
  if (head.size() < kHeaderBytes + 1 + labelSize) return std::nullopt;
  out.label.assign(reinterpret_cast<const char*>(head.data() + kHeaderBytes + 1), labelSize);
  return out;
}

Draft OpenDraft(std::span<const std::uint8_t> file, const DraftUnwrap& unwrap) {
  // The same parser serves the list and the opening, so both agree on what counts as a draft. The
  // label it returns is not yet authenticated.
  const std::optional<DraftHead> head = PeekHead(file.first(std::min(file.size(), kLongestHead)));
  if (!head) Damaged();
  const std::size_t wrappedSize = GetBigEndian(file.data() + 10, 2);
  const std::size_t wrappedAt = kHeaderBytes + 1 + head->label.size();
  const std::size_t ivAt = wrappedAt + wrappedSize;
  const std::size_t payloadAt = ivAt + kIvBytes;
  // Must come before the subtraction below, which would wrap round to a huge size for a short
  // file. It also ensures that the fixed payload fields exist.
  if (file.size() < payloadAt + kPayloadFixedBytes + kTagBytes) Damaged();
  const std::size_t payloadSize = file.size() - payloadAt - kTagBytes;
  // Sealed under the other kind of key: the key offered cannot open it.
  if (head->wrap != KindOf(unwrap)) throw DraftError(DraftError::Kind::kWrongKey);

  DataKey dataKey;
  UnwrapDataKey(file.subspan(wrappedAt, wrappedSize), unwrap, dataKey);
  DerivedKeys keys;
  DeriveKeys(dataKey, keys);
  const crypto::HmacSha256Tag tag = crypto::HmacSha256Of(keys.mac.bytes, file.first(payloadAt + payloadSize));
  // The data key has already unwrapped here, so a tag that does not match means damage and not a
  // wrong key.
  if (!crypto::EqualInConstantTime(tag, file.subspan(payloadAt + payloadSize))) Damaged();

  std::vector<std::uint8_t> buffer(payloadSize);
  // Declared after the buffer and so destroyed before it: the wipe runs while the memory is still
  // owned, also when Damaged throws below.
  PlainBuffer plain(buffer);
  crypto::AesCtr cipher(keys.cipher.bytes, CounterFrom(file.data() + ivAt));
  cipher.Apply(file.subspan(payloadAt, payloadSize), plain.bytes);
  const std::uint8_t* p = plain.bytes.data();
  const std::size_t nameSize = GetBigEndian(p + 12, 4);
  // The tag held, so only a faulty writer gets here; still no read past the end.
  if (nameSize > payloadSize - kPayloadFixedBytes) Damaged();

  Draft draft;
  draft.messageType = static_cast<std::int32_t>(static_cast<std::uint32_t>(GetBigEndian(p, 4)));
  draft.savedAt = std::chrono::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(GetBigEndian(p + 4, 8))));
  draft.fileName.assign(reinterpret_cast<const char*>(p + kPayloadFixedBytes), nameSize);
  draft.label = head->label;
  const std::size_t textAt = kPayloadFixedBytes + nameSize;
  draft.text.assign(reinterpret_cast<const char*>(p + textAt), payloadSize - textAt);
  return draft;
}

}  // namespace lockleaf::store::draft
