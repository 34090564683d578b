// The program password: digest, check, change (re-keying the store), forgetting.
#include "store/ProgramPassword.h"

#include <array>

#include "LockleafConfig.h"
#include "crypto/Crypt.h"
#include "crypto/Wipe.h"
#include "store/StoreError.h"
#include "store/StoreFile.h"
#include "store/StoreLock.h"

namespace lockleaf::store {

namespace cfg = lockleaf::config;

std::string ProgramPassword(std::string_view password) {
  PassPhrase salted(password, cfg::ProgramPasswordSalt);
  return crypto::TCrypt::Sha512Hex(salted.View());
}

bool CheckProgramPassword(const std::filesystem::path& dataDir, std::string_view password) {
  return StoreOpensWith(ReadStore(dataDir, password), password);
}

void ChangeProgramPassword(const std::filesystem::path& dataDir, std::string_view oldPassword,
                           std::string_view newPassword) {
  // Held from the read to the rename: a change that another program makes
  // meanwhile under the old password would otherwise be lost with the old file.
  if (newPassword.empty()) throw StoreError(std::string(kEmptyNewPassword));
  const StoreLock lock(dataDir);
  IniText ini = ReadStore(dataDir, oldPassword);
  // Re-keying garbage under a wrong old password would destroy the store.
  if (!StoreOpensWith(ini, oldPassword))
    throw StoreError("The key store does not open with the old program password; nothing was changed");
  ini.Set("Settings", "ProgramPassword", ProgramPassword(newPassword));
  const std::array<std::pair<std::string_view, std::string_view>, 5> settings{{
      {"Username", cfg::UsernamePassPrefix},
      {"Keysize", cfg::KeysizePassPrefix},
      {"PublicKey", cfg::PublicKeyPassPrefix},
      {"PrivateKey", cfg::PrivateKeyPassPrefix},
      {"Modulus", cfg::ModulusPassPrefix},
  }};
  for (const auto& [key, prefix] : settings) {
    std::string plain = ReadValue(ini, "Settings", key, "", prefix, oldPassword);
    WriteValue(ini, "Settings", key, plain, prefix, newPassword);
    crypto::SecureWipe(plain);
  }
  for (const auto& key : ini.Keys("Friends")) {
    std::string plain = ReadValue(ini, "Friends", key, "", cfg::FriendsPassPrefix, oldPassword);
    WriteValue(ini, "Friends", key, plain, cfg::FriendsPassPrefix, newPassword);
    crypto::SecureWipe(plain);
  }
  WriteStore(dataDir, newPassword, ini);
}

void ForgetSecrets(ProgramState& state) noexcept {
  WipeText(state.CurrentProgramPassword);
  WipeText(state.MyPublicKey);
  WipeText(state.MyPrivateKey);
  WipeText(state.MyModulus);
  state.KeySize = 0;
}

}  // namespace lockleaf::store
