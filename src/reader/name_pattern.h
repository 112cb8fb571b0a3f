// A name pattern typed by a user, built into a filespec as the stub builds one from its
// command line (format::make_pattern), and matched against entry names. Freestanding,
// for the page too.
#pragma once
#include <cstdint>

#include "format/names.h"

namespace reader {

// False when the name part outgrows 8 bytes or the extension 3 ('*' fills its part,
// so nothing but the dot may follow it there).
using format::make_pattern;

// The entry name field (NUL-ended unless all 13 bytes are used) matches the pattern.
bool name_matches(const uint8_t* pattern, const uint8_t* name);

} // namespace reader
