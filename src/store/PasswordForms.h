// The forms in which a password may have been typed. The same password can
// reach the program composed (é as one character, as most keyboards give it)
// or decomposed (e and a combining accent, as some input methods and systems
// give it); the bytes differ, and so would every key made from them.
#pragma once

#include <string_view>
#include <vector>

#include "crypto/SecureString.h"

namespace lockleaf::store {

// The password as typed first, then its NFC and its NFD form where these
// differ from every earlier one. A password is always saved as typed; a check
// that fails under the typed form tries the others in this order before it
// reports a wrong password.
std::vector<crypto::SecureString> PasswordCandidates(std::string_view typed);

}  // namespace lockleaf::store
