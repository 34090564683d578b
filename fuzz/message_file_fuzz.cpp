// Fuzz target: reading a message file of any type (parse, decode, decrypt,
// archive check and extraction). Type 0 files open with the fuzz key pair, so
// the RSA path runs; type 1 files with the seeds' password. Nothing may crash,
// and nothing may be written outside the work folder.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzChecks.h"
#include "FuzzKey.h"
#include "FuzzRoom.h"
#include "FuzzScratch.h"
#include "store/MessageFile.h"
#include "store/PrivateFolder.h"
#include "store/StoreError.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lockleaf::fuzz::RequireRoomForExtraction("fuzz_message_file");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lockleaf::fuzz::Scratch scratch;
  static const lockleaf::store::PrivateFolder work(scratch.Root());
  namespace fz = lockleaf::fuzz;
  const auto file = scratch.Input("message.xml", {reinterpret_cast<const char*>(data), size});
  try {
    lockleaf::store::ReadMessageType(file);
  } catch (const lockleaf::store::StoreError&) {
  }
  try {
    const lockleaf::store::OwnPrivateKey key{fz::kKeyBits, fz::kModulus, fz::kPrivateExponent};
    lockleaf::store::LoadOptions options{fz::kMessagePassword, &key, true};
    options.work = &work;
    const auto loaded = lockleaf::store::LoadMessageFile(file, scratch.Temp(), options);
    for (const auto& a : loaded.attachments)
      if (!lockleaf::fuzz::LiesInside(a.path, scratch.Temp()) || a.sha256.size() != 64) __builtin_trap();
  } catch (const lockleaf::store::StoreError&) {
  }
  for (const auto& e : std::filesystem::directory_iterator(scratch.Root())) {
    const auto name = e.path().filename();
    if (name != "message.xml" && name != "temp" && e.path() != work.Path()) __builtin_trap();
  }
  return 0;
}
