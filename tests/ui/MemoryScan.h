// Looks for a text in every writable mapping of the test process: what a lock must
// leave no plain copy of. Needles are kept xor-ed, so the search never finds itself;
// the shared scanner (support/MemoryScan.h) does the reading.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crypto/SecureString.h"
#include "support/MemoryScan.h"

namespace lockleaf::ui {

inline std::vector<unsigned char> Xored(std::string_view text) {
  std::vector<unsigned char> out;
  for (const char c : text) out.push_back(static_cast<unsigned char>(c) ^ 0x5A);
  return out;
}

// True when the text is anywhere in writable memory as UTF-8 (as the stores hold it) or
// as UTF-16 (as Qt's strings hold it). The plain needle lives in secure memory during
// the scan, which never reports the needle's own bytes.
inline bool InWritableMemory(const std::vector<unsigned char>& xoredNeedle) {
  crypto::SecureString plain;
  for (const unsigned char c : xoredNeedle) plain.push_back(static_cast<char>(c ^ 0x5A));
  return !testsupport::ScanOwnMemory(plain.View()).hits.empty();
}

}  // namespace lockleaf::ui
