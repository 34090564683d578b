// crypto_sha256_tool: the SHA-256 of a file as lower-case hex on one line,
// through Sha256FileHex, so that the digest can be timed as a whole process
// beside `openssl dgst -sha256`.
#include <exception>
#include <iostream>

#include "crypto/Sha256.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: crypto_sha256_tool FILE\n";
    return 2;
  }
  try {
    std::cout << lockleaf::crypto::Sha256FileHex(argv[1]) << '\n';
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
