// Fuzz target: the key store's plain INI image, as the store operations read
// it after decryption. Writing it back and reading again must give the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "LockleafConfig.h"
#include "crypto/Crypt.h"
#include "store/IniText.h"
#include "store/KeyStore.h"
#include "store/ProgramPassword.h"
#include "store/StoreError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lockleaf::fuzz::Scratch scratch;
  const std::string plain(reinterpret_cast<const char*>(data), size);
  const std::string once = lockleaf::store::IniText(plain).Text();
  if (lockleaf::store::IniText(once).Text() != once) __builtin_trap();

  const std::string password = "pw";
  const std::string phrase = std::string(lockleaf::config::StorePassPrefix) + password;
  scratch.Input("settingsrsa.bin", lockleaf::crypto::TCrypt::EncryptBytes(phrase, plain));
  try {
    lockleaf::store::CheckProgramPassword(scratch.Root(), password);
    lockleaf::store::LoadKeyStore(scratch.Root(), password);
  } catch (const lockleaf::store::StoreError&) {
  }
  return 0;
}
