// The program-wide values of the user's identity, owned by the program body
// (or lockleaf-cli) and handed to whatever needs them. Secrets are wiped when
// the state is destroyed.
#pragma once

#include <string>

#include "LockleafConfig.h"
#include "crypto/SecureString.h"
#include "store/FriendRow.h"
#include "store/KeySizes.h"

namespace lockleaf::store {

struct ProgramState {
  // The program password accepted last; starts as the installation's default.
  crypto::SecureString CurrentProgramPassword{config::DefaultProgramPassword};
  int KeySize = kDefaultKeySize;  // bits of the own key pair
  std::string MyPublicKey;   // hexadecimal key texts of the own pair
  crypto::SecureString MyPrivateKey;
  std::string MyModulus;
  bool IsRSAKeysGenerated = false;  // mirrored in settings.ini
  // The friend a type 0 message file is being written for.
  FriendRow RecipientKey;

  ProgramState() = default;
  ProgramState(const ProgramState&) = delete;
  ProgramState& operator=(const ProgramState&) = delete;
  ~ProgramState();
};

// Overwrites a string's bytes before it is released or reused, then empties it.
void WipeText(std::string& s) noexcept;
void WipeText(crypto::SecureString& s) noexcept;

}  // namespace lockleaf::store
