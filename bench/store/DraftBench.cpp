// How fast a large draft is sealed and written: our AES-256-CTR and
// HMAC-SHA-256 seal against the same two passes in libcrypto (the anchor of
// this run), and the whole atomic write with its fsync.
// `ninja store_draft_bench && bin/store_draft_bench [MiB] [rounds]`.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/Draft.h"
#include "store/DraftFormat.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace ls = lockleaf::store;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <typename F>
double BestOf(int rounds, F&& f) {
  double best = 1e300;
  for (int i = 0; i < rounds; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, Ms(Clock::now() - t0));
  }
  return best;
}

void Anchor(const std::string& text, std::vector<unsigned char>& out) {
  unsigned char key[32] = {1}, iv[16] = {2}, tag[32];
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key, iv);
  // Counter mode gives as many bytes as it takes, so no final call is needed and n is the full
  // length. The length passes through an int, which limits the text to 2047 whole MiB.
  EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  EVP_CIPHER_CTX_free(ctx);
  unsigned int len = 0;
  // The tag is computed over the ciphertext, as a second pass over the n bytes just written.
  HMAC(EVP_sha256(), key, sizeof key, out.data(), std::size_t(n), tag, &len);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  std::string line = "The quick brown fox jumps over the lazy dog, again and again.\r\n";
  std::string text;
  while (text.size() < mib << 20) text += line;
  // The loop adds whole 63-byte lines and may overshoot: 5 MiB takes 83221 lines, and this cuts
  // the last one to 20 bytes.
  text.resize(mib << 20);

  ls::Draft draft;
  draft.text = text;
  draft.fileName = "diary.xml";
  const std::uint8_t messageKey[24] = {7};
  const ls::DraftWrap wrap = ls::MessageKeyWrap{messageKey};
  lockleaf::pubkey::OsRandom random;

  // Allocated once, before the clock starts, so the anchor's time holds no allocation of its
  // output.
  std::vector<unsigned char> anchorOut(text.size() + 16);
  const double anchor = BestOf(rounds, [&] { Anchor(text, anchorOut); });
  const double seal = BestOf(rounds, [&] { (void)ls::draft::SealDraft(draft, wrap, random); });
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "lockleaf-draft-bench";
  // This time includes sealing again, so it is compared with the anchor directly and not added to
  // the seal figure.
  const double write = BestOf(rounds, [&] { (void)ls::WriteDraft(folder, "bench", draft, wrap, random); });
  std::filesystem::remove_all(folder);

  std::printf("draft of %zu MiB, best of %d\n", mib, rounds);
  std::printf("  libcrypto AES-256-CTR + HMAC-SHA-256   %8.2f ms  (anchor)\n", anchor);
  // The factor is our time over the anchor's, so 12 ms against 8 ms prints 1.50x and lower is
  // better.
  std::printf("  seal (our AES-CTR + HMAC + key wrap)   %8.2f ms  %.2fx anchor\n", seal, seal / anchor);
  std::printf("  WriteDraft (seal, write, fsync, rename) %7.2f ms  %.2fx anchor\n", write, write / anchor);
  return 0;
}
