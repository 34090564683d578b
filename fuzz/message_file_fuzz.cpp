// Fuzz target: reading a message file of any type (parse, decode, decrypt,
// archive check and extraction). Nothing may crash, and nothing may be written
// outside the work folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzScratch.h"
#include "store/MessageFile.h"
#include "store/StoreError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lockleaf::fuzz::Scratch scratch;
  const auto file = scratch.Input("message.xml", {reinterpret_cast<const char*>(data), size});
  try {
    lockleaf::store::ReadMessageType(file);
  } catch (const lockleaf::store::StoreError&) {
  }
  try {
    lockleaf::store::LoadOptions options{"password", nullptr, true};
    lockleaf::store::LoadMessageFile(file, scratch.Temp(), options);
  } catch (const lockleaf::store::StoreError&) {
  }
  for (const auto& e : std::filesystem::directory_iterator(scratch.Root())) {
    const auto name = e.path().filename();
    if (name != "message.xml" && name != "temp") __builtin_trap();
  }
  return 0;
}
