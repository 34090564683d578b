// The archive pump against the cryptography layer's file form: fed in pieces
// of any size across many chunks, it gives the same bytes as one pass of
// TCrypt and the MD5 of the plain bytes, both ways. And a save and load of a
// large attachment, which must stream from end to end.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstring>
#include <fstream>
#include <random>

#include "TestSupport.h"
#include "crypto/Crypt.h"
#include "crypto/Hex.h"
#include "crypto/Md5.h"
#include "crypto/Sha256.h"
#include "pubkey/Random.h"
#include "store/ArchiveStream.h"
#include "store/MessageFile.h"
#include "store/WorkFolder.h"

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

long PeakKib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(ArchiveStreamTest, SavingAndLoadingALargeAttachmentHoldsNoWholeCopyInMemory) {
  // Bytes that do not compress, so that the archive is as large as the file.
  constexpr size_t kChunk = 1 << 20, kChunks = 96;
  testing::ScratchDir dir;
  std::mt19937_64 gen(9);
  std::string chunk(kChunk, '\0');
  crypto::Sha256Hasher expected;
  {
    std::ofstream out(dir / "large.bin", std::ios::binary);
    for (size_t i = 0; i < kChunks; ++i) {
      for (size_t j = 0; j < kChunk; j += 8) {
        const std::uint64_t v = gen();
        std::memcpy(chunk.data() + j, &v, 8);
      }
      out.write(chunk.data(), static_cast<std::streamsize>(kChunk));
      expected.Update({reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()});
    }
  }
  const long before = PeakKib();
  pubkey::OsRandom random;
  {
    const WorkFolder work(dir.Path());
    const std::vector<std::filesystem::path> files = {dir / "large.bin"};
    const auto archive = ZipAttachments(files, work);
    SaveMessageFile(dir / "m.xml", kTypePassword, "text", &*archive, MessageSecrets{"pw", nullptr}, random);
  }
  std::filesystem::create_directory(dir / "out");
  const auto m = LoadMessageFile(dir / "m.xml", dir / "out", LoadOptions{"pw", nullptr, true});
  ASSERT_TRUE(m.archiveOk) << m.archiveError;
  ASSERT_EQ(m.attachments.size(), 1u);
  const auto d = expected.Final();
  EXPECT_EQ(m.attachments[0].sha256, crypto::HexLower({d.data(), d.size()}));
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer keeps freed blocks in quarantine: the peak says nothing here.
  return;
#endif
  const long grownMib = (PeakKib() - before) / 1024;
  EXPECT_LT(grownMib, long(kChunks / 3)) << "a " << kChunks << " MiB attachment raised the peak by " << grownMib
                                         << " MiB";
}

}  // namespace
}  // namespace lockleaf::store
