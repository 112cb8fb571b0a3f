// Copies into an OutputBuffer that lies in flat memory, for the platforms whose far
// memory is an ordinary address (the host's arena, the page's linear memory).
#pragma once
#include <cstdint>

#include "format/run_length.h"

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
// The stop is looked for eight bytes at a time (a byte of w ^ pattern is zero where
// w's equals stop; the lowest flagged byte is the first), then the bytes go in one copy.
inline uint16_t copy_until(uint8_t* d, const uint8_t* source, uint16_t n, uint8_t stop)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word is its lowest");
    constexpr uint64_t Ones = 0x0101010101010101u;
    const uint64_t pattern = Ones * stop;
    uint16_t k = 0;
    for (; k + 8 <= n; k = static_cast<uint16_t>(k + 8)) {
        uint64_t w;
        __builtin_memcpy(&w, source + k, 8);
        w ^= pattern;
        const uint64_t found = (w - Ones) & ~w & (Ones << 7);
        if (found != 0) {
            k = static_cast<uint16_t>(k + __builtin_ctzll(found) / 8);
            copy(d, source, k);
            return k;
        }
    }
    while (k < n && source[k] != stop)
        ++k;
    copy(d, source, k);
    return k;
}

// The run-length stage over the n raw bytes at source, into d, where all they yield
// fits: the literals up to each marker in one copy, each run in one fill, the stage's
// two bytes in registers. Gives the end of what was stored.
inline uint8_t* expand_runs(uint8_t* d, const uint8_t* source, uint32_t n, uint8_t& last_byte, uint8_t& before_byte)
{
    constexpr uint8_t Marker = format::RunMarker;
    const uint8_t* p = source;
    const uint8_t* const end = source + n;
    uint8_t last = last_byte, before = before_byte;
    while (p != end) {
        if (last == Marker) {
            const uint8_t count = *p++;
            last = 0;
            if (count == 0) {
                *d++ = Marker;
            } else {
                __builtin_memset(d, before, count - 1u);
                d += count - 1u;
            }
            continue;
        }
        const uint32_t left = static_cast<uint32_t>(end - p);
        const uint16_t k = copy_until(d, p, left < 0xFFFF ? static_cast<uint16_t>(left) : 0xFFFF, Marker);
        if (k != 0) {
            before = k >= 2 ? p[k - 2] : last;
            last = p[k - 1];
            p += k;
            d += k;
        }
        if (p != end && *p == Marker) {
            before = last;
            last = Marker;
            ++p;
        }
    }
    last_byte = last;
    before_byte = before;
    return d;
}

} // namespace flat
