// See PasswordEntropy.h.
#include "ui/security/PasswordEntropy.h"

#include <zxcvbn.h>

#include "crypto/SecureString.h"

namespace lockleaf::ui {

double PasswordEntropyBits(std::string_view utf8) {
  if (utf8.empty()) return 0.0;
  // The library wants a terminated string: the copy lives in secure memory, which wipes
  // it on release.
  crypto::SecureString text(utf8);
  // Embedded NUL bytes would end the library's view early: they are kept out of it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text.data()[i] == '\0') text.data()[i] = '\x01';
  }
  return ZxcvbnMatch(text.c_str(), nullptr, nullptr);
}

}  // namespace lockleaf::ui
