// See PasswordEntropy.h.
#include "ui/security/PasswordEntropy.h"

#include <zxcvbn.h>

#include <string>

#include "crypto/Wipe.h"

namespace lockleaf::ui {

double PasswordEntropyBits(std::string_view utf8) {
  if (utf8.empty()) return 0.0;
  // The library wants a terminated string; the copy is wiped like every password.
  std::string text(utf8);
  // Embedded NUL bytes would end the library's view early: they are kept out of it.
  for (char& c : text) {
    if (c == '\0') c = '\x01';
  }
  const double bits = ZxcvbnMatch(text.c_str(), nullptr, nullptr);
  crypto::SecureWipe(text);
  return bits;
}

}  // namespace lockleaf::ui
