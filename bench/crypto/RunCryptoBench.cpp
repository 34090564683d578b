// crypto_bench: times our operations against their anchors as whole processes
// on the same files, alternating the two, and prints the median throughput of
// each and the ratio (ours / anchor; higher is better).
//
//   crypto_bench [--runs N] [--dir FOLDER] [--only NAME]
//
// FOLDER defaults to /dev/shm (a tmpfs, so the figures are the code's, not the
// disk's). lockleaf-cli, crypto_base64_tool and crypto_sha256_tool are taken
// from this program's folder. Each row's outputs are compared once before timing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/Base64.h"
#include "crypto/Hex.h"
#include "crypto/Rijndael.h"
#include "crypto/Sha1.h"

namespace fs = std::filesystem;
namespace lcr = lockleaf::crypto;

namespace {

struct Row {
  std::string name;
  double target;            // the ratio the row should reach
  std::string ours;         // shell command
  std::string anchor;       // shell command
  double bytes;             // input size, for MB/s
  std::string oursOut, anchorOut;  // files to compare after the check run ("" = none)
  std::size_t compareBytes = 0;    // compare only this prefix (0 = whole files)
};

std::string Q(const fs::path& p) { return "'" + p.string() + "'"; }

double RunTimed(const std::string& cmd) {
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(cmd.c_str());
  const auto t1 = std::chrono::steady_clock::now();
  if (rc != 0) throw std::runtime_error("command failed (" + std::to_string(rc) + "): " + cmd);
  return std::chrono::duration<double>(t1 - t0).count();
}

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteRandom(const fs::path& p, std::size_t size, std::uint64_t seed, bool text) {
  std::mt19937_64 rng(seed);
  std::string buf(size, '\0');
  for (std::size_t i = 0; i + 8 <= size; i += 8) {
    std::uint64_t v = rng();
    for (int k = 0; k < 8; ++k, v >>= 8) buf[i + std::size_t(k)] = char(v);
  }
  if (text)  // printable lines
    for (std::size_t i = 0; i < size; ++i) buf[i] = (i % 80 == 79) ? '\n' : char(' ' + (std::uint8_t(buf[i]) % 95));
  std::ofstream(p, std::ios::binary).write(buf.data(), std::streamsize(buf.size()));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Prepares the files in dir, checks and times every row (or those whose name
// contains only); returns 0 when every row meets its target, 3 otherwise.
int Bench(const fs::path& dir, int runs, const std::string& only, const fs::path& cli, const fs::path& tool,
          const fs::path& sha256Tool) {
  constexpr std::size_t MiB = 1 << 20;
  std::cerr << "preparing files in " << dir << " ...\n";
  WriteRandom(dir / "data256", 256 * MiB, 1, false);
  WriteRandom(dir / "text16", 16 * MiB, 2, true);
  WriteRandom(dir / "bytes64", 64 * MiB, 3, false);
  {
    const std::string b = Slurp(dir / "bytes64");
    const std::string t = lcr::Base64Encode(b);
    std::ofstream(dir / "text64.b64", std::ios::binary).write(t.data(), std::streamsize(t.size()));
  }
  const std::string passPhrase = "bench pass phrase";
  std::ofstream(dir / "pass") << passPhrase;

  // The anchor's key and IV: SHA-1 of the pass phrase plus four zero bytes, and
  // the encryption of the zero block under it.
  std::uint8_t digest[20];
  {
    lcr::TSha1 sha;
    sha.Init();
    sha.UpdateText(passPhrase);
    sha.Final(digest);
  }
  std::string key = lcr::HexLower(digest) + "00000000";
  lcr::TRijndael aes;
  aes.InitFromPassPhrase<lcr::TSha1>(passPhrase);
  const std::string iv = lcr::HexLower(aes.IV());
  const std::string kiv = " -K " + key + " -iv " + iv;
  const std::string pass = " --pass-phrase-file " + Q(dir / "pass") + " ";
  const std::string noNi = "LOCKLEAF_NO_AESNI=1 ";
  const std::string osslNoNi = "OPENSSL_ia32cap=~0x200000200000000 ";
  // SHA-256 without the SHA extensions on both sides (cpuid leaf 7 EBX bit 29
  // is the second word of OpenSSL's capability mask).
  const std::string noShaNi = "LOCKLEAF_NO_SHANI=1 ";
  const std::string osslNoShaNi = "OPENSSL_ia32cap=:~0x20000000 ";

  // Encrypted inputs for the decryption rows.
  RunTimed("openssl enc -aes-192-cbc -nopad" + kiv + " -in " + Q(dir / "data256") + " -out " + Q(dir / "data256.enc"));

  const double b256 = 256.0 * MiB, b16 = 16.0 * MiB, b64 = 64.0 * MiB;
  const double b64text = double(fs::file_size(dir / "text64.b64"));
  std::vector<Row> rows = {
      {"EncryptFile 256 MiB (AES-NI)", 1.0,
       Q(cli) + " file encrypt" + pass + Q(dir / "data256") + " " + Q(dir / "o.enc"),
       "openssl enc -aes-192-cbc -nopad" + kiv + " -in " + Q(dir / "data256") + " -out " + Q(dir / "a.enc"), b256,
       (dir / "o.enc").string(), (dir / "a.enc").string()},
      {"DecryptFile 256 MiB (AES-NI)", 1.0,
       Q(cli) + " file decrypt" + pass + Q(dir / "data256.enc") + " " + Q(dir / "o.dec"),
       "openssl enc -d -aes-192-cbc -nopad" + kiv + " -in " + Q(dir / "data256.enc") + " -out " + Q(dir / "a.dec"),
       b256, (dir / "o.dec").string(), (dir / "a.dec").string()},
      {"EncryptText 16 MiB (AES-NI)", 1.4,
       Q(cli) + " text encrypt" + pass + "< " + Q(dir / "text16") + " > " + Q(dir / "o.txt"),
       "openssl enc -aes-192-cfb8" + kiv + " -in " + Q(dir / "text16") + " | base64 -w0 > " + Q(dir / "a.txt"), b16,
       (dir / "o.txt").string(), (dir / "a.txt").string()},
      {"Md5FileHex 256 MiB", 0.95, Q(cli) + " digest md5 " + Q(dir / "data256") + " > " + Q(dir / "o.md5"),
       "md5sum " + Q(dir / "data256") + " > " + Q(dir / "a.md5"), b256, (dir / "o.md5").string(),
       (dir / "a.md5").string(), 32},
      {"Sha256FileHex 256 MiB", 0.95, Q(sha256Tool) + " " + Q(dir / "data256") + " > " + Q(dir / "o.sha256"),
       "openssl dgst -sha256 -r " + Q(dir / "data256") + " > " + Q(dir / "a.sha256"), b256,
       (dir / "o.sha256").string(), (dir / "a.sha256").string(), 64},
      {"Sha256FileHex 256 MiB (portable vs no SHA-NI)", 0.5,
       noShaNi + Q(sha256Tool) + " " + Q(dir / "data256") + " > " + Q(dir / "o.sha256"),
       osslNoShaNi + "openssl dgst -sha256 -r " + Q(dir / "data256") + " > " + Q(dir / "a.sha256"), b256,
       (dir / "o.sha256").string(), (dir / "a.sha256").string(), 64},
      {"Base64Encode 64 MiB", 1.0, Q(tool) + " encode " + Q(dir / "bytes64") + " " + Q(dir / "o.b64"),
       "base64 -w0 " + Q(dir / "bytes64") + " > " + Q(dir / "a.b64"), b64, (dir / "o.b64").string(),
       (dir / "a.b64").string()},
      {"Base64Decode 64 MiB", 1.0, Q(tool) + " decode " + Q(dir / "text64.b64") + " " + Q(dir / "o.bin"),
       "base64 -d " + Q(dir / "text64.b64") + " > " + Q(dir / "a.bin"), b64text, (dir / "o.bin").string(),
       (dir / "a.bin").string()},
      {"EncryptFile 256 MiB (portable vs no AES-NI)", 0.8,
       noNi + Q(cli) + " file encrypt" + pass + Q(dir / "data256") + " " + Q(dir / "o.enc"),
       osslNoNi + "openssl enc -aes-192-cbc -nopad" + kiv + " -in " + Q(dir / "data256") + " -out " + Q(dir / "a.enc"),
       b256, (dir / "o.enc").string(), (dir / "a.enc").string()},
      {"DecryptFile 256 MiB (portable vs no AES-NI)", 0.8,
       noNi + Q(cli) + " file decrypt" + pass + Q(dir / "data256.enc") + " " + Q(dir / "o.dec"),
       osslNoNi + "openssl enc -d -aes-192-cbc -nopad" + kiv + " -in " + Q(dir / "data256.enc") + " -out " +
           Q(dir / "a.dec"),
       b256, (dir / "o.dec").string(), (dir / "a.dec").string()},
  };

  std::printf("%-46s %12s %12s %8s %8s\n", "operation", "ours MB/s", "anchor MB/s", "ratio", "target");
  bool allMet = true;
  for (const auto& r : rows) {
    if (!only.empty() && r.name.find(only) == std::string::npos) continue;
    // One check run: both sides must produce the same bytes.
    RunTimed(r.ours);
    RunTimed(r.anchor);
    if (!r.oursOut.empty()) {
      std::string a = Slurp(r.oursOut), b = Slurp(r.anchorOut);
      if (r.compareBytes) {
        a.resize(std::min(a.size(), r.compareBytes));
        b.resize(std::min(b.size(), r.compareBytes));
      }
      if (a != b) throw std::runtime_error(r.name + ": outputs differ");
    }
    std::vector<double> ours, anchor;
    for (int i = 0; i < runs; ++i) {
      if (i % 2 == 0) {
        ours.push_back(RunTimed(r.ours));
        anchor.push_back(RunTimed(r.anchor));
      } else {
        anchor.push_back(RunTimed(r.anchor));
        ours.push_back(RunTimed(r.ours));
      }
    }
    const double to = Median(ours), ta = Median(anchor);
    const double ratio = ta / to;
    allMet = allMet && ratio >= r.target;
    std::printf("%-46s %12.1f %12.1f %8.2f %8.2f%s\n", r.name.c_str(), r.bytes / to / 1e6, r.bytes / ta / 1e6, ratio,
                r.target, ratio >= r.target ? "" : "  (below target)");
    std::fflush(stdout);
  }
  std::printf("runs per side: %d (median, alternating)\n", runs);
  return allMet ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--dir" && i + 1 < argc) {
      base = argv[++i];
    } else if (a == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else {
      std::cerr << "usage: crypto_bench [--runs N] [--dir FOLDER] [--only NAME]\n";
      return 2;
    }
  }
  const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
  const fs::path cli = self / "lockleaf-cli";
  const fs::path tool = self / "crypto_base64_tool";
  const fs::path sha256Tool = self / "crypto_sha256_tool";

  std::string pattern = (base / "lockleaf-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::cerr << "cannot create a folder in " << base << '\n';
    return 1;
  }
  const fs::path dir = pattern;
  // The files are removed however the run ends.
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};
  try {
    return Bench(dir, runs, only, cli, tool, sha256Tool);
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}
