// Methods 8 and 9: LZW codes that start 9 bits wide and grow by one bit each time the
// next code to be made passes the widest code of the width, up to 12 bits (method 8)
// or 13 (method 9), packed as the Unix compress program packs them. Code 256 clears
// the table; the first string made after it is 257.
#pragma once
#include <cstdint>

namespace format {

inline constexpr uint16_t ClearCode = 256;
inline constexpr uint16_t FirstFreeCode = ClearCode + 1;
inline constexpr uint8_t FirstWidth = 9;
inline constexpr uint8_t CrunchedDynamicWidth = 12; // method 8, which opens with this byte
inline constexpr uint8_t SquashedWidth = 13;        // method 9

constexpr uint32_t table_size(uint8_t max_width) { return 1u << max_width; }

// The code past which the width grows: at the widest width, the table's size, which
// is never passed.
constexpr uint32_t max_code(uint8_t width, uint8_t max_width)
{
    return width >= max_width ? table_size(max_width) : (1u << width) - 1;
}

} // namespace format
