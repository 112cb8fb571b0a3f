// Copies into an OutputBuffer that lies in flat memory, for the platforms whose far
// memory is an ordinary address (the host's arena, the page's linear memory).
#pragma once
#include <cstdint>

namespace flat {

// Most copies are a decoded string of a few bytes: two loads that may overlap cover
// any length up to twice their size, with no loop and no call.
inline void copy(uint8_t* d, const uint8_t* source, uint16_t n)
{
    if (n > 32) {
        __builtin_memcpy(d, source, n);
    } else if (n >= 16) {
        uint8_t a[16], b[16];
        __builtin_memcpy(a, source, 16);
        __builtin_memcpy(b, source + n - 16, 16);
        __builtin_memcpy(d, a, 16);
        __builtin_memcpy(d + n - 16, b, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        __builtin_memcpy(&a, source, 8);
        __builtin_memcpy(&b, source + n - 8, 8);
        __builtin_memcpy(d, &a, 8);
        __builtin_memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        __builtin_memcpy(&a, source, 4);
        __builtin_memcpy(&b, source + n - 4, 4);
        __builtin_memcpy(d, &a, 4);
        __builtin_memcpy(d + n - 4, &b, 4);
    } else if (n != 0) {
        d[0] = source[0];
        d[n / 2] = source[n / 2];
        d[n - 1] = source[n - 1];
    }
}

// Up to n bytes, stopping before the first byte equal to `stop`; gives the count copied.
inline uint16_t copy_until(uint8_t* d, const uint8_t* source, uint16_t n, uint8_t stop)
{
    uint16_t k = 0;
    for (; k < n && source[k] != stop; ++k)
        d[k] = source[k];
    return k;
}

} // namespace flat
