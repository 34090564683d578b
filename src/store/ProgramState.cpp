// Wiping the program-wide secrets.
#include "store/ProgramState.h"

#include "crypto/Wipe.h"

namespace lockleaf::store {

// Gives both string types one wiping call, so the destructor treats the password and the key texts
// alike.
void WipeText(std::string& s) noexcept { crypto::SecureWipe(s); }
void WipeText(crypto::SecureString& s) noexcept { s.clear(); }

ProgramState::~ProgramState() {
  WipeText(CurrentProgramPassword);
  WipeText(MyPrivateKey);
  WipeText(MyPublicKey);
  WipeText(MyModulus);
}

}  // namespace lockleaf::store
