// RSA encryption and decryption of short byte strings with PKCS #1 v1.5
// (block type 2) or OAEP (SHA-1, MGF1, empty label) padding.
#include <algorithm>
#include <array>

#include "crypto/Sha1.h"
#include "crypto/Wipe.h"
#include "pubkey/BigNatWords.h"
#include "pubkey/Rsa.h"
#include "pubkey/RsaKeySize.h"

namespace lockleaf::pubkey {

namespace {

// Encryption pads the message into a block of K bytes, reads that block as one big-endian number,
// raises it to the public exponent and writes the result back as K bytes. Decryption does the same
// with the private exponent and then strips the padding. The span forms do this work; the string
// forms allocate K bytes, call them and cut the result to the returned length. Padded blocks live
// in buffers that are wiped on release, also when an exception leaves the function.
constexpr const char* kBufferSize = "Invalid RSA buffer size";
constexpr const char* kTooLong = "RSA message too long";
constexpr const char* kInvalidMessage = "Invalid RSA message";
constexpr const char* kEncryptionType = "Invalid RSA encryption type";

constexpr size_t kHashLength = 20;
using Bytes = detail::WipedBuffer<uint8_t>;
using Digest = std::array<uint8_t, kHashLength>;

Digest Sha1(std::span<const uint8_t> first, std::span<const uint8_t> second = {}) {
  crypto::TSha1 hash;
  hash.Init();
  hash.Update(first);
  if (!second.empty()) hash.Update(second);
  Digest digest{};
  hash.Final(digest);
  return digest;
}

// out ^= MGF1(seed, out.size())
void XorMask(std::span<uint8_t> out, std::span<const uint8_t> seed) {
  size_t done = 0;
  for (uint32_t counter = 0; done < out.size(); ++counter) {
    const std::array<uint8_t, 4> c = {static_cast<uint8_t>(counter >> 24), static_cast<uint8_t>(counter >> 16),
                                      static_cast<uint8_t>(counter >> 8), static_cast<uint8_t>(counter)};
    Digest block = Sha1(seed, c);
    for (size_t i = 0; i < kHashLength && done < out.size(); ++i) out[done++] ^= block[i];
    crypto::SecureWipe(block.data(), block.size());
  }
}

const Digest& EmptyLabelHash() {
  static const Digest hash = Sha1({});
  return hash;
}

// Big-endian bytes to a number of bytes.size() / 4 words, leading zero words kept.
void BytesToNumber(std::span<const uint8_t> bytes, BigNat& x) {
  const auto words = static_cast<int32_t>(bytes.size() / 4);
  BigNatSetSize(x, words);
  for (int32_t i = 0; i < words; ++i) {
    // Word 0 is the least significant and comes from the end: with 8 bytes, word 0 starts at index
    // 4 and word 1 at index 0.
    const size_t at = bytes.size() - 4 * static_cast<size_t>(i) - 4;
    x.Words[i] = (static_cast<uint32_t>(bytes[at]) << 24) | (static_cast<uint32_t>(bytes[at + 1]) << 16) |
                 (static_cast<uint32_t>(bytes[at + 2]) << 8) | bytes[at + 3];
  }
}

// A number below 2^(8 K) to exactly K big-endian bytes.
void NumberToBytes(const BigNat& x, std::span<uint8_t> out) {
  // The loop below stops after the highest non-zero word, so the leading bytes it does not reach
  // must already be zero.
  std::fill(out.begin(), out.end(), uint8_t{0});
  const int32_t words = detail::ValueLength(x);
  // Only a record whose modulus is wider than its key size gets here with a wider number.
  if (static_cast<size_t>(BigNatHighestSetBit(x) + 1) > 8 * out.size())
    throw ERSA(detail::kInvalidKeySize);
  for (size_t k = 0; k < out.size(); ++k) {
    const size_t wordIndex = k / 4;
    if (wordIndex >= static_cast<size_t>(words)) break;
    out[out.size() - 1 - k] = static_cast<uint8_t>(x.Words[wordIndex] >> (8 * (k % 4)));
  }
}

void EncodePkcs1(RandomSource& source, std::span<const uint8_t> message, std::span<uint8_t> em) {
  const size_t k = em.size();
  // Three fixed bytes and at least 8 padding bytes make 11. Testing k first keeps the unsigned k -
  // 11 from wrapping. With k = 128 and a message of 100 bytes, psLength is 25.
  if (k < 11 || message.size() > k - 11) throw ERSA(kTooLong);
  const size_t psLength = k - 3 - message.size();
  em[0] = 0x00;
  em[1] = 0x02;
  // Padding bytes must not be zero, since DecodePkcs1 takes the first zero after the two header
  // bytes as the end of the padding.
  for (size_t i = 0; i < psLength; ++i) em[2 + i] = RandomNonZeroByte(source);
  em[2 + psLength] = 0x00;
  std::copy(message.begin(), message.end(), em.begin() + static_cast<ptrdiff_t>(3 + psLength));
}

void EncodeOaep(RandomSource& source, std::span<const uint8_t> message, std::span<uint8_t> em) {
  const size_t k = em.size();
  // The overhead is 42 bytes: the leading zero, the seed, the label hash and the 0x01 mark. A
  // 128-byte block therefore holds at most 86 message bytes.
  if (k < 2 * kHashLength + 2 || message.size() > k - 2 * kHashLength - 2) throw ERSA(kTooLong);
  const std::span<uint8_t> seed = em.subspan(1, kHashLength);
  const std::span<uint8_t> db = em.subspan(1 + kHashLength);
  em[0] = 0x00;
  for (uint8_t& b : seed) b = RandomNonZeroByte(source);
  const Digest& labelHash = EmptyLabelHash();
  std::copy(labelHash.begin(), labelHash.end(), db.begin());
  // For k = 128 and a 16-byte message this gives 70 zeros, and db is filled exactly: 20 + 70 + 1 +
  // 16 = 107.
  const size_t zeros = k - message.size() - 2 * kHashLength - 2;
  std::fill_n(db.begin() + kHashLength, zeros, uint8_t{0});
  db[kHashLength + zeros] = 0x01;
  std::copy(message.begin(), message.end(), db.begin() + static_cast<ptrdiff_t>(kHashLength + zeros + 1));
  // The order matters: db is masked with the plain seed, then the seed with the masked db.
  // DecodeOaep has to undo the two in reverse.
  XorMask(db, seed);
  XorMask(seed, db);
}

// The message inside a decoded block, or ERSA "Invalid RSA message".
std::span<const uint8_t> DecodePkcs1(std::span<const uint8_t> em) {
  if (em.size() < 11 || em[0] != 0x00 || em[1] != 0x02) throw ERSA(kInvalidMessage);
  const auto zero = std::find(em.begin() + 2, em.end(), uint8_t{0});
  if (zero == em.end()) throw ERSA(kInvalidMessage);
  // The result is a view into em, not a copy, and is empty when the separator is the last byte.
  return {zero + 1, em.end()};
}

std::span<const uint8_t> DecodeOaep(std::span<uint8_t> em) {
  const size_t k = em.size();
  if (k < 2 * kHashLength + 2 || em[0] != 0x00) throw ERSA(kInvalidMessage);
  const std::span<uint8_t> seed = em.subspan(1, kHashLength);
  const std::span<uint8_t> db = em.subspan(1 + kHashLength);
  // The seed comes first because its mask derives from the still masked db; only the recovered
  // seed can unmask db. Both happen in place, so the caller's block is changed.
  XorMask(seed, db);
  XorMask(db, seed);
  const Digest& labelHash = EmptyLabelHash();
  if (!std::equal(labelHash.begin(), labelHash.end(), db.begin())) throw ERSA(kInvalidMessage);
  // The search ends at the first non-zero byte, which must be the 0x01 mark. Zeros or further 0x01
  // bytes at the start of the message are thus kept.
  auto it = db.begin() + kHashLength;
  while (it != db.end() && *it == 0x00) ++it;
  if (it == db.end() || *it != 0x01) throw ERSA(kInvalidMessage);
  return {it + 1, db.end()};
}

size_t BlockSize(int32_t keyBits) { return static_cast<size_t>(keyBits) / 8; }

}  // namespace

int32_t RsaEncrypt(RandomSource& source, uint8_t padding, const RsaPublicKey& key,
                   std::span<const uint8_t> message, std::span<uint8_t> output) {
  detail::CheckKeySize(key.KeyBits);
  if (output.empty()) throw ERSA(kBufferSize);
  const size_t k = BlockSize(key.KeyBits);
  Bytes em(k);
  if (padding == RsaPaddingPkcs1)
    EncodePkcs1(source, message, {em.data(), k});
  else if (padding == RsaPaddingOaep)
    EncodeOaep(source, message, {em.data(), k});
  else
    throw ERSA(kEncryptionType);
  BigNat m;
  BytesToNumber({em.data(), k}, m);
  // Arithmetic modulo the modulus cannot give back a number that is not below it. The block's
  // leading zero byte keeps m under 2^(8(K - 1)), so this triggers only for a modulus shorter than
  // the key size suggests.
  if (BigNatCompare(m, key.Modulus) >= 0) throw ERSA(kInvalidMessage);
  BigNat c;
  BigNatPowerMod(c, m, key.Exponent, key.Modulus);
  NumberToBytes(c, {em.data(), k});
  // The copy precedes the size check, so a 100-byte output for K = 128 receives the first 100
  // ciphertext bytes before the exception.
  std::copy_n(em.data(), std::min(k, output.size()), output.begin());
  if (k > output.size()) throw ERSA(kBufferSize);
  return static_cast<int32_t>(k);
}

int32_t RsaEncrypt(uint8_t padding, const RsaPublicKey& key, std::span<const uint8_t> message,
                   std::span<uint8_t> output) {
  OsRandom source;
  return RsaEncrypt(source, padding, key, message, output);
}

int32_t RsaDecrypt(uint8_t padding, const RsaPrivateKey& key, std::span<const uint8_t> input,
                   std::span<uint8_t> output) {
  detail::CheckKeySize(key.KeyBits);
  const size_t k = BlockSize(key.KeyBits);
  if (input.size() != k) throw ERSA(kBufferSize);
  BigNat c;
  BytesToNumber(input, c);
  BigNat m;
  BigNatPowerMod(m, c, key.PrivateExponent, key.Modulus);
  // message will point into em, so em has to live until the final copy.
  Bytes em(k);
  // Writing exactly K bytes restores the leading zeros that the number does not carry; both
  // decoders expect a zero in em[0].
  NumberToBytes(m, {em.data(), k});
  std::span<const uint8_t> message;
  if (padding == RsaPaddingPkcs1)
    message = DecodePkcs1({em.data(), k});
  else if (padding == RsaPaddingOaep)
    message = DecodeOaep({em.data(), k});
  else
    throw ERSA(kEncryptionType);
  // A short output is cut without an exception; a return value above output.size() tells the
  // caller so.
  std::copy_n(message.begin(), std::min(message.size(), output.size()), output.begin());
  return static_cast<int32_t>(message.size());
}

namespace {

std::span<const uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::span<uint8_t> AsBytes(std::string& s) { return {reinterpret_cast<uint8_t*>(s.data()), s.size()}; }

}  // namespace

std::string RsaEncryptString(RandomSource& source, uint8_t padding, const RsaPublicKey& key,
                             std::string_view message) {
  // The size is checked before BlockSize converts it to an unsigned length for the allocation.
  detail::CheckKeySize(key.KeyBits);
  std::string out(BlockSize(key.KeyBits), '\0');
  const int32_t n = RsaEncrypt(source, padding, key, AsBytes(message), AsBytes(out));
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string RsaEncryptString(uint8_t padding, const RsaPublicKey& key, std::string_view message) {
  OsRandom source;
  return RsaEncryptString(source, padding, key, message);
}

std::string RsaDecryptString(uint8_t padding, const RsaPrivateKey& key, std::string_view ciphertext) {
  // Without this test an empty ciphertext would be reported by RsaDecrypt as a wrong buffer size
  // instead of an invalid message.
  if (ciphertext.empty()) throw ERSA(kInvalidMessage);
  detail::CheckKeySize(key.KeyBits);
  // Removing the padding always leaves fewer than K bytes, so K bytes hold any message and the
  // resize trims the rest.
  std::string out(BlockSize(key.KeyBits), '\0');
  const int32_t n = RsaDecrypt(padding, key, AsBytes(ciphertext), AsBytes(out));
  out.resize(static_cast<size_t>(n));
  return out;
}

}  // namespace lockleaf::pubkey
