// crypto_base64_tool: Base64 encoding or decoding (the positional decoder of
// the text form) of a file into another, streamed through the Base64 stream
// classes in 96 KiB pieces, so that the code can be timed as a whole process
// beside coreutils' base64. The output equals Base64Encode / Base64Decode of
// the whole file.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <string>

#include "crypto/Base64.h"
#include "crypto/LargeBuffer.h"

namespace {

bool WriteAll(int fd, const std::string& s) {
  const char* p = s.data();
  std::size_t n = s.size();
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

template <class Coder>
int Run(int in, int out) {
  constexpr std::size_t kPiece = 3 << 15;  // a multiple of 3 and of 4, small enough to stay in cache
  std::string buf, result;
  lockleaf::crypto::ResizeLarge(buf, kPiece);
  lockleaf::crypto::ReserveLarge(result, kPiece / 3 * 4 + 4);
  Coder coder;
  for (;;) {
    const ssize_t n = ::read(in, buf.data(), kPiece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 1;
    if (n == 0) break;
    result.clear();
    coder.Update(std::string_view(buf.data(), std::size_t(n)), result);
    if (!WriteAll(out, result)) return 1;
  }
  result.clear();
  coder.Final(result);
  return WriteAll(out, result) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "encode" && mode != "decode") {
    std::cerr << "usage: crypto_base64_tool encode|decode INPUT OUTPUT\n";
    return 2;
  }
  const int in = ::open(argv[2], O_RDONLY | O_CLOEXEC);
  const int out = ::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) {
    std::cerr << "cannot open the files\n";
    return 1;
  }
  const int rc = mode == "encode" ? Run<lockleaf::crypto::Base64StreamEncoder>(in, out)
                                  : Run<lockleaf::crypto::Base64StreamDecoder>(in, out);
  return ::close(out) == 0 ? rc : 1;
}
