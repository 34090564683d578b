// The program password: its salted digest in the key store, the check, the
// change that re-keys the whole store, and forgetting the secrets in memory.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "store/ProgramState.h"

namespace lockleaf::store {

// The stored form of a program password: upper-case hex SHA-512 of the
// password followed by the installation's salt (128 digits).
std::string ProgramPassword(std::string_view password);

// True when password opens the store of dataDir. Throws StoreError(kFileIoError)
// when settingsrsa.bin cannot be read (the editor shows that and treats it as a
// failed check).
bool CheckProgramPassword(const std::filesystem::path& dataDir, std::string_view password);

// Refused new program password: an empty one would leave the keys of the store
// guarded by nothing but the fixed prefixes.
inline constexpr std::string_view kEmptyNewPassword =
    "The new program password is empty; the password was not changed";

// Re-keys the store from oldPassword to newPassword and stores the digest of
// the new one, under the store's lock (StoreLock) from the read to the rename.
// Throws StoreError and leaves the file untouched when newPassword is empty
// (kEmptyNewPassword), when the store cannot be read or written, or when it
// does not open under oldPassword.
void ChangeProgramPassword(const std::filesystem::path& dataDir, std::string_view oldPassword,
                           std::string_view newPassword);

// Empties CurrentProgramPassword and the own key texts, sets KeySize to 0.
// The windows empty their password fields themselves.
void ForgetSecrets(ProgramState& state) noexcept;

}  // namespace lockleaf::store
