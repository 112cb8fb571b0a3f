// The run-length rule with the marker 0x90 that methods 3, 4, 6 and 8 share: a literal
// byte, 0x90 0x00 for the marker itself, or 0x90 n for n - 1 more copies of the byte
// the run repeats. Methods 3, 6 and 8 repeat the literal before the marker and 0 after
// a run or an escape; method 4 repeats the byte given out last.
#pragma once
#include <cstdint>

namespace format {

inline constexpr uint8_t RunMarker = 0x90;
// The largest count byte: 254 more copies.
inline constexpr uint8_t RunCountMax = 255;

} // namespace format
