// Copies into an OutputBuffer that lies in flat memory, for the platforms whose far
// memory is an ordinary address (the host's arena, the page's linear memory).
#pragma once
#include <cstddef>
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

// n copies of b at d, 16 at a time where `limit` leaves room for what they write past.
inline void fill(uint8_t* d, const uint8_t* limit, uint8_t b, uint32_t n)
{
    if (limit - d < static_cast<ptrdiff_t>(n + 16)) {
        __builtin_memset(d, b, n);
        return;
    }
    const uint64_t pattern = 0x0101010101010101u * b;
    for (uint32_t i = 0; i < n; i += 16) {
        __builtin_memcpy(d + i, &pattern, 8);
        __builtin_memcpy(d + i + 8, &pattern, 8);
    }
}

// The run-length stage over the n raw bytes at source, into d, where all they yield
// fits, with stores up to `limit` (the block's end): literals are copied eight at a
// time while looking for the marker (what goes past it is overwritten next), each run
// is one fill, the stage's two bytes stay in registers. Gives the end of what was stored.
inline uint8_t* expand_runs(uint8_t* d, const uint8_t* limit, const uint8_t* source, uint32_t n, uint8_t& last_byte,
                            uint8_t& before_byte)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte of a word is its lowest");
    constexpr uint8_t Marker = format::RunMarker;
    constexpr uint64_t Ones = 0x0101010101010101u;
    constexpr uint64_t Markers = Ones * Marker;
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
                fill(d, limit, before, count - 1u);
                d += count - 1u;
            }
            continue;
        }
        // The literals up to the next marker or the end.
        const uint8_t* const from = p;
#if defined(__SSE2__)
        // Sixteen at a time where the processor compares them at once: the marker's
        // lanes gather into one mask, its lowest bit the first.
        {
            typedef char Lanes __attribute__((vector_size(16)));
            Lanes markers;
            __builtin_memset(&markers, Marker, sizeof markers);
            for (ptrdiff_t blocks = (end - p < limit - d ? end - p : limit - d) / 16; blocks != 0; --blocks) {
                Lanes v;
                __builtin_memcpy(&v, p, 16);
                __builtin_memcpy(d, &v, 16);
                const unsigned found = static_cast<unsigned>(__builtin_ia32_pmovmskb128(v == markers));
                if (found != 0) {
                    const unsigned k = static_cast<unsigned>(__builtin_ctz(found));
                    p += k;
                    d += k;
                    goto marker;
                }
                p += 16;
                d += 16;
            }
        }
#endif
        // As many words as both the source and the block hold, counted once.
        for (ptrdiff_t words = (end - p < limit - d ? end - p : limit - d) / 8; words != 0; --words) {
            uint64_t w;
            __builtin_memcpy(&w, p, 8);
            __builtin_memcpy(d, &w, 8);
            w ^= Markers;
            const uint64_t found = (w - Ones) & ~w & (Ones << 7);
            if (found != 0) {
                const unsigned k = static_cast<unsigned>(__builtin_ctzll(found)) / 8;
                p += k;
                d += k;
                goto marker;
            }
            p += 8;
            d += 8;
        }
        while (p != end && *p != Marker)
            *d++ = *p++;
    marker:
        if (p != from)
            last = p[-1];
        if (p != end) {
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
