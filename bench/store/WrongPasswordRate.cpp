// How often a wrong password opens a type 1 message: for texts of several
// lengths, one message each, tried with many random wrong passwords through
// the same load the editor uses. Prints per length the share refused as a
// wrong password, the share that opened but was flagged as not UTF-8 (the
// editor asks before showing it) and the share that opened as a text.
// Usage: store_wrong_password_rate [tries per length] [seed]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "pubkey/Random.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"

namespace {

namespace fs = std::filesystem;
using namespace lockleaf;

// A folder of this run, removed at the end.
class RunFolder {
 public:
  RunFolder() {
    std::string pattern = (fs::temp_directory_path() / "lockleaf-wrong-pw-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::system_error(errno, std::generic_category(), "mkdtemp");
    path_ = pattern;
  }
  ~RunFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

std::string RandomText(std::mt19937_64& gen, std::size_t n) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;-\r\n";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += kLetters[gen() % kLetters.size()];
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  const long tries = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 20000;
  const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  if (tries <= 0) {
    std::fprintf(stderr, "usage: %s [tries per length > 0] [seed]\n", argv[0]);
    return 2;
  }
  std::mt19937_64 gen(seed);
  pubkey::OsRandom random;
  const RunFolder run;
  const fs::path file = run.Path() / "message.xml";
  std::printf("type 1 messages, %ld random wrong passwords per text length, seed %llu\n", tries, seed);
  std::printf("%8s %12s %14s %14s %12s\n", "length", "refused", "not UTF-8", "opened", "opened rate");
  for (std::size_t length : {0, 1, 2, 3, 4, 5, 6, 8, 16, 64, 256}) {
    store::SaveMessageFile(file, store::kTypePassword, RandomText(gen, length), nullptr,
                           store::MessageSecrets{"The right password 1", nullptr}, random);
    long refused = 0, flagged = 0, opened = 0;
    for (long t = 0; t < tries; ++t) {
      const std::string wrong = RandomText(gen, 1 + gen() % 24);
      try {
        const auto m = store::LoadMessageFile(file, run.Path(), store::LoadOptions{wrong, nullptr, false});
        ++(m.textNotUtf8 ? flagged : opened);
      } catch (const store::WrongPasswordError&) {
        ++refused;
      }
    }
    std::printf("%8zu %12ld %14ld %14ld %12.3g\n", length, refused, flagged, opened, double(opened) / double(tries));
  }
  return 0;
}
