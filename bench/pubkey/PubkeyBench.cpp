// Public-key benchmark: our modular exponentiation, Fermat rounds, key generation
// and decryption against GMP's mpz_powm, `openssl genrsa` and BN_mod_exp_mont on the
// same operands, measured alternately in one run and printed as ratios. Times are
// CPU times (this thread, or the child process), so a busy machine skews them less.
//
// Usage: pubkey_bench [--keygen-runs N] [--keygen-runs-2048 N] [--skip-keygen]
#include <gmp.h>
#include <openssl/bn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "pubkey/BigNat.h"
#include "pubkey/Random.h"
#include "pubkey/Rsa.h"

// Times this project's public-key code against GMP, libcrypto and the openssl command, and prints
// one ratio per operation. The in-process comparisons build random operands, convert them to the
// other library's number type outside the clock, and hand two closures to Alternate, whose medians
// go to Report. Key generation goes another way: ours runs on this thread's CPU clock, while
// openssl runs as a child whose CPU use is read when it exits. One seeded generator passes through
// PowerModAgainstGmp and then FermatAgainstGmp, so changing their order or their draws changes the
// later operands.
extern char** environ;

namespace {

using namespace lockleaf::pubkey;
using Clock = std::chrono::steady_clock;

// CPU time of this thread: the machines are shared, and time spent waiting for a
// core is not the code's.
double ThreadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Counts only CPU time spent on the calling thread; anything work hands to another thread or
// process would be missing, which is why child processes go through RunProcess.
double Seconds(const std::function<void()>& work) {
  const double start = ThreadSeconds();
  work();
  return ThreadSeconds() - start;
}

// Needs at least one value, since an empty vector would be indexed out of range. An even count
// averages the middle two: {9, 1, 4, 2} sorts to 1, 2, 4, 9 and gives 3.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The import reads 32-bit words, least significant first (-1), in native byte order with no unused
// bits, so Words {5, 1} becomes 2^32 + 5. z must already be initialised.
void ToMpz(mpz_t z, const BigNat& a) { mpz_import(z, static_cast<size_t>(a.Used), -1, 4, 0, 0, a.Words); }

// BN_bin2bn expects the most significant byte first, so the words are walked from the top down and
// each is split from its high byte. The caller owns the result and releases it with BN_free.
BIGNUM* ToBn(const BigNat& a) {
  std::vector<unsigned char> bytes;
  for (int32_t i = a.Used - 1; i >= 0; --i)
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(static_cast<unsigned char>(a.Words[i] >> s));
  return BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr);
}

// Times `ours` and `anchor` alternately, each as `reps` calls per sample; returns
// the median seconds per call of each.
std::pair<double, double> Alternate(int samples, int reps, const std::function<void()>& ours,
                                    const std::function<void()>& anchor) {
  std::vector<double> a, b;
  for (int s = 0; s < samples; ++s) {
    // The clock is read once around the whole batch, so its overhead is spread over reps calls.
    // Both sides run within each sample, so slow drift in the machine's speed reaches both
    // medians.
    a.push_back(Seconds([&] { for (int i = 0; i < reps; ++i) ours(); }) / reps);
    b.push_back(Seconds([&] { for (int i = 0; i < reps; ++i) anchor(); }) / reps);
  }
  return {Median(a), Median(b)};
}

void Report(const std::string& what, const std::string& anchor, std::pair<double, double> t) {
  std::printf("%-34s ours %9.3f ms  %-22s %9.3f ms  ratio %.2f\n", what.c_str(), t.first * 1e3, anchor.c_str(),
              t.second * 1e3, t.first / t.second);
  std::fflush(stdout);
}

void PowerModAgainstGmp(SeededRandom& rng) {
  for (int bits : {1024, 2048, 4096}) {
    BigNat a, e, m, r;
    BigNatRandom(rng, a, bits / 32);
    BigNatRandom(rng, e, bits / 32);
    BigNatRandom(rng, m, bits / 32);
    // The top bit fixes the modulus at its full width, and bit 0 makes it odd, as Montgomery
    // reduction requires.
    BigNatSetBit(m, bits - 1);
    BigNatSetBit(m, 0);
    // A full-length exponent keeps the number of squarings from depending on the random draw.
    BigNatSetBit(e, bits - 1);
    mpz_t za, ze, zm, zr;
    mpz_inits(za, ze, zm, zr, nullptr);
    ToMpz(za, a);
    ToMpz(ze, e);
    ToMpz(zm, m);
    // A call costs several times more at each doubling of the size, so larger operands get fewer
    // repetitions per sample.
    const int reps = bits == 4096 ? 3 : bits == 2048 ? 10 : 40;
    Report("PowerMod " + std::to_string(bits), "mpz_powm",
           Alternate(7, reps, [&] { BigNatPowerMod(r, a, e, m); }, [&] { mpz_powm(zr, za, ze, zm); }));
    mpz_clears(za, ze, zm, zr, nullptr);
  }
}

void FermatAgainstGmp(SeededRandom& rng) {
  for (int bits : {1024, 2048}) {
    BigNat n, nMinus1, two, r;
    BigNatRandom(rng, n, bits / 32);
    BigNatSetBit(n, bits - 1);
    BigNatSetBit(n, 0);
    nMinus1 = n;
    // n is odd, so this just clears bit 0. n is not tested for primality and the residue is not
    // looked at; only the cost of the exponentiation matters here.
    BigNatDecrement(nMinus1);
    BigNatAssignWord(two, 2);
    mpz_t zn, ze, z2, zr;
    mpz_inits(zn, ze, z2, zr, nullptr);
    ToMpz(zn, n);
    ToMpz(ze, nMinus1);
    mpz_set_ui(z2, 2);
    const int reps = bits == 2048 ? 10 : 40;
    Report("Fermat 2^(N-1) mod N, " + std::to_string(bits), "mpz_powm",
           Alternate(7, reps, [&] { BigNatPowerMod(r, two, nMinus1, n); }, [&] { mpz_powm(zr, z2, ze, zn); }));
    mpz_clears(zn, ze, z2, zr, nullptr);
  }
}

// CPU time (user + system) of a child process, or -1 when it failed.
double RunProcess(const std::vector<std::string>& args) {
  // The pointers refer to the strings in args, which outlive the spawn call, and the list must end
  // with a null pointer.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, so earlier runs are not added to the figure.
  wait4(pid, &status, 0, &usage);
  const double t = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

void KeyGenerationAgainstOpenssl(int bits, int runs) {
  std::vector<double> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    // Each run has its own repeatable seed, for example 2048003 for run 3 at 2048 bits. Prime
    // search time varies widely with the candidates drawn, hence a median over many runs.
    SeededRandom rng(static_cast<uint64_t>(bits) * 1000 + static_cast<uint64_t>(i));
    RsaPublicKey pub;
    RsaPrivateKey priv;
    ours.push_back(Seconds([&] { RsaGenerateKeyPair(rng, pub, priv, bits); }));
    // The child's figure covers its whole life, including program start-up and writing out the
    // key.
    const double t = RunProcess({"openssl", "genrsa", "-out", "/dev/null", std::to_string(bits)});
    if (t < 0) {
      std::printf("openssl genrsa could not be run\n");
      return;
    }
    theirs.push_back(t);
  }
  Report("RsaGenerateKeyPair " + std::to_string(bits) + " (" + std::to_string(runs) + " runs)",
         "openssl genrsa", {Median(ours), Median(theirs)});
}

void DecryptAgainstBn() {
  SeededRandom rng(4096);
  RsaPublicKey pub;
  RsaPrivateKey priv;
  RsaGenerateKeyPair(rng, pub, priv, 4096);
  const std::string ciphertext = RsaEncryptString(rng, RsaPaddingPkcs1, pub, std::string(110, 'p'));
  BigNat c;
  // Writes each ciphertext byte as two hex digits, high half first (0x3A becomes "3A"), so that
  // the anchor gets the same number to raise.
  BigNatFromHex([&] {
    std::string hex;
    for (unsigned char ch : ciphertext) {
      static const char* digits = "0123456789ABCDEF";
      hex += digits[ch >> 4];
      hex += digits[ch & 15];
    }
    return hex;
  }(), c);
  BIGNUM* bc = ToBn(c);
  BIGNUM* bd = ToBn(priv.PrivateExponent);
  BIGNUM* bn = ToBn(priv.Modulus);
  BIGNUM* br = BN_new();
  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  // The Montgomery context is prepared once, outside the timed calls, so the anchor pays only for
  // the exponentiation. It uses the full private exponent and does no padding work.
  BN_MONT_CTX_set(mont, bn, ctx);
  Report("RsaDecryptString 4096", "BN_mod_exp_mont",
         Alternate(7, 2, [&] { RsaDecryptString(RsaPaddingPkcs1, priv, ciphertext); },
                   [&] { BN_mod_exp_mont(br, bc, bd, bn, ctx, mont); }));
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
  BN_free(br);
  BN_free(bn);
  BN_free(bd);
  BN_free(bc);
}

}  // namespace

int main(int argc, char** argv) {
  int runs4096 = 21;
  int runs2048 = 21;
  bool keygen = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A flag given last without its value falls through to the usage message. The lower bound of 1
    // also covers text that atoi turns into 0, and keeps Median from getting an empty vector.
    if (arg == "--keygen-runs" && i + 1 < argc)
      runs4096 = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--keygen-runs-2048" && i + 1 < argc)
      runs2048 = std::max(1, std::atoi(argv[++i]));
    else if (arg == "--skip-keygen")
      keygen = false;
    else {
      std::fprintf(stderr, "usage: pubkey_bench [--keygen-runs N] [--keygen-runs-2048 N] [--skip-keygen]\n");
      return 2;
    }
  }
  std::printf("CPU times, medians of alternating runs; ratio = ours / anchor (below 1 is faster).\n");
  SeededRandom rng(2026);
  PowerModAgainstGmp(rng);
  FermatAgainstGmp(rng);
  DecryptAgainstBn();
  if (keygen) {
    KeyGenerationAgainstOpenssl(2048, runs2048);
    KeyGenerationAgainstOpenssl(4096, runs4096);
  }
  return 0;
}
