// Fuzz target: importing a .PublicKey file. A row that imports must export and
// import again unchanged, since friends pass these files on, unless its texts
// hold what no XML file can carry: then the export is refused and writes nothing.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "FuzzScratch.h"
#include "store/PublicKeyFile.h"
#include "store/StoreError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lockleaf::fuzz::Scratch scratch;
  const auto file = scratch.Input("key.PublicKey", {reinterpret_cast<const char*>(data), size});
  const auto row = lockleaf::store::ImportPublicKey(file);
  if (!row) return 0;
  if (row->nickname.empty() || row->keyLength.empty() || row->publicKey.empty() || row->modulus.empty())
    __builtin_trap();
  const auto copy = scratch.Root() / "copy.PublicKey";
  std::error_code ec;
  std::filesystem::remove(copy, ec);
  try {
    lockleaf::store::ExportPublicKey(copy, row->nickname, row->publicKey, row->keyLength, row->modulus);
  } catch (const lockleaf::store::StoreError&) {
    if (std::filesystem::exists(copy)) __builtin_trap();
    return 0;
  }
  if (lockleaf::store::ImportPublicKey(copy) != row) __builtin_trap();
  return 0;
}
