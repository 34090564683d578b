// Fuzz target: the key store's plain INI image, as the store operations read
// it after decryption. Writing it back and reading again must give the same
// text, and a store that opens must save and open again to the same contents.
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

namespace {

namespace st = lockleaf::store;

// A key size without value is saved as 0.
bool SameAfterSave(const st::KeyStoreImage& saved, const st::KeyStoreImage& read) {
  return read.username == saved.username && read.keySize == saved.keySize.value_or(0) &&
         read.myPublicKey == saved.myPublicKey && read.myPrivateKey == saved.myPrivateKey &&
         read.myModulus == saved.myModulus && read.friends == saved.friends;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lockleaf::fuzz::Scratch scratch;
  const std::string plain(reinterpret_cast<const char*>(data), size);
  const std::string once = st::IniText(plain).Text();
  if (st::IniText(once).Text() != once) __builtin_trap();

  // The seeds hold a new installation's store: under its password the entries decrypt.
  const std::string password(lockleaf::config::DefaultProgramPassword);
  const std::string phrase = std::string(lockleaf::config::StorePassPrefix) + password;
  scratch.Input(std::string(st::kKeyStoreFileName), lockleaf::crypto::TCrypt::EncryptBytes(phrase, plain));
  try {
    st::CheckProgramPassword(scratch.Root(), password);
    st::LoadKeyStore(scratch.Root(), password);
    if (const auto image = st::OpenKeyStore(scratch.Root(), password)) {
      st::SaveKeyStore(scratch.Root(), password, *image);
      const auto again = st::OpenKeyStore(scratch.Root(), password);
      if (!again || !SameAfterSave(*image, *again)) __builtin_trap();
    }
  } catch (const st::StoreError&) {
  }
  return 0;
}
