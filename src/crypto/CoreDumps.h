// Turning off core dumps for the whole process, so that a crash cannot write
// passwords or keys to disk. Called first thing by both programs.
#pragma once

namespace lockleaf::crypto {

// Sets the core size limit to 0 and makes the process undumpable (which also
// keeps other processes of the same user from attaching to it). True when both
// took effect.
bool DisableCoreDumps() noexcept;

}  // namespace lockleaf::crypto
