// Fuzz target: importing a .PublicKey file. A row that imports must export and
// import again unchanged, since friends pass these files on.
#include <cstddef>
#include <cstdint>

#include "FuzzScratch.h"
#include "store/PublicKeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lockleaf::fuzz::Scratch scratch;
  const auto file = scratch.Input("key.PublicKey", {reinterpret_cast<const char*>(data), size});
  const auto row = lockleaf::store::ImportPublicKey(file);
  if (!row) return 0;
  if (row->nickname.empty() || row->keyLength.empty() || row->publicKey.empty() || row->modulus.empty())
    __builtin_trap();
  const auto copy = scratch.Root() / "copy.PublicKey";
  lockleaf::store::ExportPublicKey(copy, row->nickname, row->publicKey, row->keyLength, row->modulus);
  if (lockleaf::store::ImportPublicKey(copy) != row) __builtin_trap();
  return 0;
}
