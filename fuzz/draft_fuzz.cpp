// Fuzz target: crash-recovery drafts. An input whose first byte is even is a
// draft file to open under a fixed message key: it must open or be refused
// cleanly, and one that opens must be refused once any byte of it changes.
// Otherwise the rest is a text: its sealed draft must open to the same text,
// and the same draft with any one byte changed must be refused.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "store/Draft.h"
#include "store/DraftFormat.h"

namespace {

constexpr std::uint8_t kMessageKey[24] = {0x51, 0x0e, 0x9a, 0x33, 0x7c, 0x02, 0xd4, 0x68, 0xb1, 0x25, 0xef, 0x40,
                                          0x99, 0x16, 0x8d, 0x7a, 0x03, 0xc5, 0x6b, 0x2e, 0,    0,    0,    0};

bool Opens(std::span<const std::uint8_t> file) {
  try {
    lockleaf::store::draft::OpenDraft(file, lockleaf::store::MessageKeyWrap{kMessageKey});
    return true;
  } catch (const lockleaf::store::DraftError&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace ls = lockleaf::store;
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    if (!Opens(rest)) return 0;
    std::vector<std::uint8_t> changed(rest.begin(), rest.end());
    changed[size % changed.size()] ^= 0x10;
    if (Opens(changed)) __builtin_trap();
    return 0;
  }
  ls::Draft draft;
  draft.text = std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size());
  draft.fileName = "fuzz.xml";
  lockleaf::pubkey::SeededRandom random(size);
  std::string sealed = ls::draft::SealDraft(draft, ls::MessageKeyWrap{kMessageKey}, random);
  const auto bytes = [&] {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size());
  };
  const ls::Draft back = ls::draft::OpenDraft(bytes(), ls::MessageKeyWrap{kMessageKey});
  if (back.text.View() != draft.text.View() || back.fileName != draft.fileName) __builtin_trap();
  const std::size_t at = (std::size_t(data[0]) * 131 + size) % sealed.size();
  sealed[at] = static_cast<char>(sealed[at] ^ (data[0] | 1));
  if (Opens(bytes())) __builtin_trap();
  return 0;
}
