// The output path: the output directory, the subdirectories entered, then the entry name.
#pragma once
#include <cstdint>

#include "format/entry_header.h"
#include "format/limits.h"

namespace extract {

using format::OutputPathBytes;
// Room kept behind the output directory: one subdirectory name with its backslash
// and an entry name with the NUL that ends it.
inline constexpr uint8_t OutputDirectoryMax = OutputPathBytes - 2 * (format::NameBytes + 1);

struct PathState {
    uint8_t OutputPath[OutputPathBytes]; // starts at its first byte: no mark is kept for that
    uint8_t PathEnd;      // where the next name goes
    uint8_t SavedPathEnd; // the one saved level
};

extern PathState Path;

void enter_subdirectory();
void leave_subdirectory();

} // namespace extract
