// Fuzz target: importing a .PublicKey file.
#include <cstddef>
#include <cstdint>

#include "FuzzScratch.h"
#include "store/PublicKeyFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lockleaf::fuzz::Scratch scratch;
  const auto file = scratch.Input("key.PublicKey", {reinterpret_cast<const char*>(data), size});
  const auto row = lockleaf::store::ImportPublicKey(file);
  if (row && (row->nickname.empty() || row->keyLength.empty() || row->publicKey.empty() || row->modulus.empty()))
    __builtin_trap();
  return 0;
}
