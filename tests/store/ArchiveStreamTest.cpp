// The archive pump against the cryptography layer's file form: fed in pieces
// of any size across many chunks, it gives the same bytes as one pass of
// TCrypt and the MD5 of the plain bytes, both ways.
#include <gtest/gtest.h>

#include <random>

#include "crypto/Crypt.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "store/ArchiveStream.h"

namespace lockleaf::store {
namespace {

std::string Md5Hex(std::string_view bytes) {
  crypto::Md5 md5;
  md5.Update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  const auto d = md5.Final();
  return crypto::HexLower({d.data(), d.size()});
}

// Feeds the bytes in pieces of random sizes; returns the sink's bytes and the digest.
std::pair<std::string, std::string> Pump(ArchiveCipher mode, std::string_view phrase, std::string_view in,
                                         std::mt19937& gen) {
  std::string out;
  ArchivePump pump(mode, phrase, [&](std::string_view chunk) { out.append(chunk); });
  while (!in.empty()) {
    const size_t piece = std::min<size_t>(in.size(), 1 + gen() % (3 << 20));
    pump.Update(in.substr(0, piece));
    in.remove_prefix(piece);
  }
  std::string md5 = pump.Final();
  return {out, md5};
}

TEST(ArchivePumpTest, MatchesTheFileFormOfTCryptAcrossChunks) {
  std::mt19937 gen(5);
  const std::string phrase = "attachment pass phrase";
  for (size_t size : {size_t(0), size_t(15), size_t(16), size_t(2) << 20, (size_t(2) << 20) + 1, (size_t(9) << 20) + 7}) {
    SCOPED_TRACE(size);
    std::string plain(size, '\0');
    for (auto& c : plain) c = char(gen());
    const std::string cipher = crypto::TCrypt::EncryptBytes(phrase, plain);
    const auto [encrypted, plainMd5] = Pump(ArchiveCipher::kEncrypt, phrase, plain, gen);
    EXPECT_TRUE(encrypted == cipher) << "encryption differs from the file form";
    EXPECT_EQ(plainMd5, Md5Hex(plain));
    const auto [decrypted, decryptedMd5] = Pump(ArchiveCipher::kDecrypt, phrase, cipher, gen);
    EXPECT_TRUE(decrypted == plain) << "decryption differs";
    EXPECT_EQ(decryptedMd5, Md5Hex(plain));
    const auto [same, sameMd5] = Pump(ArchiveCipher::kNone, {}, plain, gen);
    EXPECT_TRUE(same == plain);
    EXPECT_EQ(sameMd5, Md5Hex(plain));
  }
}

}  // namespace
}  // namespace lockleaf::store
