// The output path: the output directory, the subdirectories entered, then the entry name.
#pragma once
#include <cstdint>

namespace extract {

inline constexpr uint8_t OutputPathBytes = 76;
inline constexpr uint8_t NameFieldBytes = 13;
// Room kept behind the output directory: one subdirectory name with its backslash
// and an entry name with the NUL that ends it.
inline constexpr uint8_t OutputDirectoryMax = OutputPathBytes - 2 * (NameFieldBytes + 1);

struct PathState {
    uint8_t OutputPath[OutputPathBytes];
    uint8_t PathEnd;      // where the next name goes; PathStart is always 0
    uint8_t SavedPathEnd; // the one saved level
};

extern PathState Path;

void enter_subdirectory();
void leave_subdirectory();

} // namespace extract
