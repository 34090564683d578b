// The estimated strength of a password in bits, from libzxcvbn (dictionary words,
// keyboard patterns, dates, repeats and sequences all count as cheap to guess).
#pragma once

#include <string_view>

namespace lockleaf::ui {

// UTF-8 text; an empty password has 0 bits.
double PasswordEntropyBits(std::string_view utf8);

}  // namespace lockleaf::ui
