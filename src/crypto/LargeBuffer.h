// Sizing large byte buffers so that filling them is cheap: memory of several
// megabytes is asked for as transparent huge pages, which cuts the number of
// page faults by a factor of 512 (each fault is expensive, in virtual machines
// above all). Purely a speed measure; contents and sizes are unaffected.
#pragma once

#include <cstddef>
#include <string>

namespace lockleaf::crypto {

// s.resize(n), with huge pages requested for the new storage when n is large.
void ResizeLarge(std::string& s, std::size_t n);
// s.reserve(n), the same way.
void ReserveLarge(std::string& s, std::size_t n);
// Requests huge pages for [p, p + n) (the whole 2 MiB pages inside it).
void AdviseHugePages(void* p, std::size_t n) noexcept;

}  // namespace lockleaf::crypto
