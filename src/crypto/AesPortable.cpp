// The portable AES code: key expansion, table-driven rounds (SubBytes,
// ShiftRows and MixColumns as four lookups per column), the mode loops, and the
// choice between this code and AES-NI.
#include <cstdlib>
#include <cstring>

#include "crypto/AesKernels.h"
#include "crypto/AesTables.h"

namespace lockleaf::crypto::aes {

namespace {

// A reference, not a copy: the lookups below read the one constant table object built at compile
// time.
constexpr const Tables& T = kTables;

// Builds the word byte by byte, so neither the alignment of p nor the byte order of the host
// matters. Bytes 01 02 03 04 give 0x04030201, with row 0 in the low bits as the tables expect.
inline std::uint32_t Load(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline void Store(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}
inline std::uint32_t B0(std::uint32_t v) { return v & 0xff; }
inline std::uint32_t B1(std::uint32_t v) { return (v >> 8) & 0xff; }
inline std::uint32_t B2(std::uint32_t v) { return (v >> 16) & 0xff; }
// No mask is needed here, since the shift of an unsigned 32-bit value leaves just the top byte.
inline std::uint32_t B3(std::uint32_t v) { return v >> 24; }

// Substitutes each byte in its own place; ExpandKey does any rotation before the call.
inline std::uint32_t SubWord(std::uint32_t w) {
  return std::uint32_t(T.sbox[B0(w)]) | std::uint32_t(T.sbox[B1(w)]) << 8 | std::uint32_t(T.sbox[B2(w)]) << 16 |
         std::uint32_t(T.sbox[B3(w)]) << 24;
}

// The td tables undo the S-box before they mix. Passing each byte through sbox first cancels that
// part, so what remains is InvMixColumns alone, which is what ExpandKey needs for round keys.
inline std::uint32_t InvMixColumn(std::uint32_t w) {
  return T.td[0][T.sbox[B0(w)]] ^ T.td[1][T.sbox[B1(w)]] ^ T.td[2][T.sbox[B2(w)]] ^ T.td[3][T.sbox[B3(w)]];
}

// One block through the cipher; state as four column words.
inline void EncryptState(const Schedule& s, std::uint32_t& c0, std::uint32_t& c1, std::uint32_t& c2,
                         std::uint32_t& c3) {
  const std::uint32_t* rk = s.enc;
  const auto& te0 = T.te[0];
  const auto& te1 = T.te[1];
  const auto& te2 = T.te[2];
  const auto& te3 = T.te[3];
  std::uint32_t s0 = c0 ^ rk[0], s1 = c1 ^ rk[1], s2 = c2 ^ rk[2], s3 = c3 ^ rk[3];
  for (int r = 1; r < s.rounds; ++r) {
    rk += 4;
    // Row n of a new column comes from the column n places to the right, wrapping around; that
    // choice of s words is ShiftRows. Every new column reads all four old ones, so the results
    // wait in t0..t3 until the round is complete.
    const std::uint32_t t0 = te0[B0(s0)] ^ te1[B1(s1)] ^ te2[B2(s2)] ^ te3[B3(s3)] ^ rk[0];
    const std::uint32_t t1 = te0[B0(s1)] ^ te1[B1(s2)] ^ te2[B2(s3)] ^ te3[B3(s0)] ^ rk[1];
    const std::uint32_t t2 = te0[B0(s2)] ^ te1[B1(s3)] ^ te2[B2(s0)] ^ te3[B3(s1)] ^ rk[2];
    const std::uint32_t t3 = te0[B0(s3)] ^ te1[B1(s0)] ^ te2[B2(s1)] ^ te3[B3(s2)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The loop stops at the key of round rounds - 1, so this step reaches the last one. The last
  // round has no MixColumns, hence plain S-box bytes instead of the te tables.
  rk += 4;
  const auto& sb = T.sbox;
  c0 = (std::uint32_t(sb[B0(s0)]) | std::uint32_t(sb[B1(s1)]) << 8 | std::uint32_t(sb[B2(s2)]) << 16 |
        std::uint32_t(sb[B3(s3)]) << 24) ^ rk[0];
  c1 = (std::uint32_t(sb[B0(s1)]) | std::uint32_t(sb[B1(s2)]) << 8 | std::uint32_t(sb[B2(s3)]) << 16 |
        std::uint32_t(sb[B3(s0)]) << 24) ^ rk[1];
  c2 = (std::uint32_t(sb[B0(s2)]) | std::uint32_t(sb[B1(s3)]) << 8 | std::uint32_t(sb[B2(s0)]) << 16 |
        std::uint32_t(sb[B3(s1)]) << 24) ^ rk[2];
  c3 = (std::uint32_t(sb[B0(s3)]) | std::uint32_t(sb[B1(s0)]) << 8 | std::uint32_t(sb[B2(s1)]) << 16 |
        std::uint32_t(sb[B3(s2)]) << 24) ^ rk[3];
}

// One block through the equivalent inverse cipher.
inline void DecryptState(const Schedule& s, std::uint32_t& c0, std::uint32_t& c1, std::uint32_t& c2,
                         std::uint32_t& c3) {
  // Starts at the last round key and walks back to word 0: with 10 rounds, from word 40 down in
  // steps of four.
  const std::uint32_t* rk = s.dec + 4 * s.rounds;
  const auto& td0 = T.td[0];
  const auto& td1 = T.td[1];
  const auto& td2 = T.td[2];
  const auto& td3 = T.td[3];
  std::uint32_t s0 = c0 ^ rk[0], s1 = c1 ^ rk[1], s2 = c2 ^ rk[2], s3 = c3 ^ rk[3];
  for (int r = s.rounds - 1; r > 0; --r) {
    rk -= 4;
    // InvShiftRows moves rows the other way than encryption does: rows 1, 2 and 3 of column 0 come
    // from columns 3, 2 and 1.
    const std::uint32_t t0 = td0[B0(s0)] ^ td1[B1(s3)] ^ td2[B2(s2)] ^ td3[B3(s1)] ^ rk[0];
    const std::uint32_t t1 = td0[B0(s1)] ^ td1[B1(s0)] ^ td2[B2(s3)] ^ td3[B3(s2)] ^ rk[1];
    const std::uint32_t t2 = td0[B0(s2)] ^ td1[B1(s1)] ^ td2[B2(s0)] ^ td3[B3(s3)] ^ rk[2];
    const std::uint32_t t3 = td0[B0(s3)] ^ td1[B1(s2)] ^ td2[B2(s1)] ^ td3[B3(s0)] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk -= 4;
  const auto& ib = T.invSbox;
  c0 = (std::uint32_t(ib[B0(s0)]) | std::uint32_t(ib[B1(s3)]) << 8 | std::uint32_t(ib[B2(s2)]) << 16 |
        std::uint32_t(ib[B3(s1)]) << 24) ^ rk[0];
  c1 = (std::uint32_t(ib[B0(s1)]) | std::uint32_t(ib[B1(s0)]) << 8 | std::uint32_t(ib[B2(s3)]) << 16 |
        std::uint32_t(ib[B3(s2)]) << 24) ^ rk[1];
  c2 = (std::uint32_t(ib[B0(s2)]) | std::uint32_t(ib[B1(s1)]) << 8 | std::uint32_t(ib[B2(s0)]) << 16 |
        std::uint32_t(ib[B3(s3)]) << 24) ^ rk[2];
  c3 = (std::uint32_t(ib[B0(s3)]) | std::uint32_t(ib[B1(s2)]) << 8 | std::uint32_t(ib[B2(s1)]) << 16 |
        std::uint32_t(ib[B3(s0)]) << 24) ^ rk[3];
}

// The whole input is in local words before the first Store, so out may be the same memory as in.
void EncryptBlock(const Schedule& s, const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t c0 = Load(in), c1 = Load(in + 4), c2 = Load(in + 8), c3 = Load(in + 12);
  EncryptState(s, c0, c1, c2, c3);
  Store(out, c0);
  Store(out + 4, c1);
  Store(out + 8, c2);
  Store(out + 12, c3);
}

void DecryptBlock(const Schedule& s, const std::uint8_t* in, std::uint8_t* out) {
  std::uint32_t c0 = Load(in), c1 = Load(in + 4), c2 = Load(in + 8), c3 = Load(in + 12);
  DecryptState(s, c0, c1, c2, c3);
  Store(out, c0);
  Store(out + 4, c1);
  Store(out + 8, c2);
  Store(out + 12, c3);
}

// v0..v3 hold the previous cipher block, which goes into the next one, so blocks can't be computed
// in parallel. With zero blocks the chain is written back unchanged.
void EncryptCbc(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
  std::uint32_t v0 = Load(chain), v1 = Load(chain + 4), v2 = Load(chain + 8), v3 = Load(chain + 12);
  for (; blocks > 0; --blocks, in += 16, out += 16) {
    v0 ^= Load(in);
    v1 ^= Load(in + 4);
    v2 ^= Load(in + 8);
    v3 ^= Load(in + 12);
    EncryptState(s, v0, v1, v2, v3);
    Store(out, v0);
    Store(out + 4, v1);
    Store(out + 8, v2);
    Store(out + 12, v3);
  }
  Store(chain, v0);
  Store(chain + 4, v1);
  Store(chain + 8, v2);
  Store(chain + 12, v3);
}

void DecryptCbc(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks) {
  std::uint32_t v0 = Load(chain), v1 = Load(chain + 4), v2 = Load(chain + 8), v3 = Load(chain + 12);
  // Two blocks at a time: independent lookups overlap their latencies.
  for (; blocks >= 2; blocks -= 2, in += 32, out += 32) {
    // Both cipher blocks are kept in a and b because DecryptState overwrites its arguments and,
    // when working in place, the stores overwrite the input. They are still needed as chaining
    // values.
    const std::uint32_t a0 = Load(in), a1 = Load(in + 4), a2 = Load(in + 8), a3 = Load(in + 12);
    const std::uint32_t b0 = Load(in + 16), b1 = Load(in + 20), b2 = Load(in + 24), b3 = Load(in + 28);
    std::uint32_t p0 = a0, p1 = a1, p2 = a2, p3 = a3, q0 = b0, q1 = b1, q2 = b2, q3 = b3;
    DecryptState(s, p0, p1, p2, p3);
    DecryptState(s, q0, q1, q2, q3);
    Store(out, p0 ^ v0);
    Store(out + 4, p1 ^ v1);
    Store(out + 8, p2 ^ v2);
    Store(out + 12, p3 ^ v3);
    // The second block of the pair chains on the first cipher block, not on v, which belongs to
    // the first.
    Store(out + 16, q0 ^ a0);
    Store(out + 20, q1 ^ a1);
    Store(out + 24, q2 ^ a2);
    Store(out + 28, q3 ^ a3);
    v0 = b0;
    v1 = b1;
    v2 = b2;
    v3 = b3;
  }
  // At most one block is left after the pairs: 5 blocks run as two pairs and this one.
  if (blocks == 1) {
    const std::uint32_t a0 = Load(in), a1 = Load(in + 4), a2 = Load(in + 8), a3 = Load(in + 12);
    std::uint32_t p0 = a0, p1 = a1, p2 = a2, p3 = a3;
    DecryptState(s, p0, p1, p2, p3);
    Store(out, p0 ^ v0);
    Store(out + 4, p1 ^ v1);
    Store(out + 8, p2 ^ v2);
    Store(out + 12, p3 ^ v3);
    v0 = a0;
    v1 = a1;
    v2 = a2;
    v3 = a3;
  }
  Store(chain, v0);
  Store(chain + 4, v1);
  Store(chain + 8, v2);
  Store(chain + 12, v3);
}

// Each byte costs a full block encryption, of which just the first output byte is used. The
// register cv then drops its oldest byte and takes the new cipher byte at the end.
void EncryptCfb8(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  std::uint8_t cv[16];
  std::memcpy(cv, chain, 16);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t t[16];
    EncryptBlock(s, cv, t);
    const std::uint8_t o = std::uint8_t(in[i] ^ t[0]);
    out[i] = o;
    std::memmove(cv, cv + 1, 15);
    cv[15] = o;
  }
  std::memcpy(chain, cv, 16);
}

// CFB decryption also runs the cipher forwards, so it uses the enc round keys, never dec.
void DecryptCfb8(const Schedule& s, std::uint8_t* chain, const std::uint8_t* in, std::uint8_t* out, std::size_t n) {
  std::uint8_t cv[16];
  std::memcpy(cv, chain, 16);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t t[16];
    EncryptBlock(s, cv, t);
    // Saved before out[i] is written: in place, that store replaces the cipher byte that cv still
    // needs.
    const std::uint8_t c = in[i];
    out[i] = std::uint8_t(c ^ t[0]);
    std::memmove(cv, cv + 1, 15);
    cv[15] = c;
  }
  std::memcpy(chain, cv, 16);
}

// Filled by position in the field order of Kernels. Encrypt and decrypt entries share the same
// signatures, so a swapped pair would still compile.
constexpr Kernels kPortable = {"portable", EncryptBlock, DecryptBlock, EncryptCbc,
                               DecryptCbc, EncryptCfb8,  DecryptCfb8};

}  // namespace

void ExpandKey(Schedule& s, const std::uint8_t* key, int keyBytes) noexcept {
  const int nk = keyBytes / 4;
  // Keys of 16, 24 and 32 bytes give nk 4, 6 and 8, thus 10, 12 and 14 rounds and 44, 52 and 60
  // words; the longest key fills the schedule arrays exactly.
  s.rounds = nk + 6;
  const int words = 4 * (s.rounds + 1);
  std::uint32_t* w = s.enc;
  for (int i = 0; i < nk; ++i) w[i] = Load(key + 4 * i);
  std::uint32_t rcon = 1;
  for (int i = nk; i < words; ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % nk == 0) {
      // With byte 0 in the low bits, the key schedule's one-byte rotation is a right rotation:
      // 0x04030201 becomes 0x01040302. The round constant likewise lands in the low byte.
      temp = SubWord((temp >> 8) | (temp << 24)) ^ rcon;
      // Doubles in the AES field, not as an integer: after 0x80 come 0x1b and 0x36, the last one a
      // 16-byte key uses.
      rcon = detail::XTime(std::uint8_t(rcon));
    } else if (nk > 6 && i % nk == 4) {
      // Reached just for 32-byte keys, halfway through each group of eight words, first at i = 12;
      // no rotation or constant here.
      temp = SubWord(temp);
    }
    w[i] = w[i - nk] ^ temp;
  }
  for (int i = 0; i < words; ++i) {
    // DecryptState mixes columns before it adds the round key, so the middle keys must be mixed
    // too. The first and last rounds have no mixing: with 10 rounds, words 0-3 and 40-43 are
    // copied as they are.
    const bool outer = i < 4 || i >= words - 4;
    s.dec[i] = outer ? w[i] : InvMixColumn(w[i]);
  }
}

const Kernels& PortableKernels() noexcept { return kPortable; }

const Kernels& DefaultKernels() noexcept {
  // Decided once, on the first call; later changes to the environment variable have no effect.
  static const Kernels* const chosen = [] {
    const char* off = std::getenv("LOCKLEAF_NO_AESNI");
    // Unset, empty and "0" keep AES-NI allowed; any other text, even "no", switches it off.
    const bool disabled = off != nullptr && off[0] != '\0' && std::strcmp(off, "0") != 0;
    const Kernels* ni = disabled ? nullptr : AesNiKernels();
    return ni != nullptr ? ni : &kPortable;
  }();
  return *chosen;
}

}  // namespace lockleaf::crypto::aes
