/*
 * Gives tests whole-file reading and writing without newline translation, conversion between bytes
 * and lower-case hex, and a temporary folder that lives as long as its ScratchDir. Reading,
 * writing and making the folder throw on failure, whereas ModeOf returns 0.
 */
#include "support/Files.h"

#include <sys/stat.h>

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lockleaf::testsupport {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::string FromHex(std::string_view hex) {
  std::string out;
  // Takes whole pairs only, so a last odd digit is dropped: abc gives the single byte AB.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

std::string ToHex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lockleaf-test-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so pattern holds the real path afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  // With an error code remove_all reports failure without throwing, which would end the program
  // inside a destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

unsigned ModeOf(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace lockleaf::testsupport
