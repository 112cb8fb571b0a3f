// Far memory on the simulated machine: a segment:offset pair addresses the
// machine's conventional-memory arena, exactly as DOS lays it out.
#pragma once
#include <cstdint>


namespace host {
extern uint8_t* const MemoryArena; // 1 MB plus the 64 KB a segment may reach beyond it
}

namespace far {

inline uint8_t* address(uint16_t segment, uint16_t offset)
{
    return host::MemoryArena + static_cast<uint32_t>(segment) * 16 + offset;
}
inline void store(uint16_t segment, uint16_t offset, uint8_t byte) { *address(segment, offset) = byte; }
inline uint8_t load(uint16_t segment, uint16_t offset) { return *address(segment, offset); }
inline void fill(uint16_t segment, uint16_t offset, uint8_t byte, uint16_t n)
{
    __builtin_memset(address(segment, offset), byte, n);
}
// CRC-16 of the first count bytes of the block.
uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc);
// The ways crc16_of_block may take, for the tests: by sliced tables, folded by
// carry-less multiplication where the processor has it (else sliced as well), and
// folded in 256-bit registers where it has that (else as crc16_folded).
uint16_t crc16_sliced(const uint8_t* p, uint32_t n, uint16_t crc);
uint16_t crc16_folded(const uint8_t* p, uint32_t n, uint16_t crc);
uint16_t crc16_folded_wide(const uint8_t* p, uint32_t n, uint16_t crc);

inline void copy_in(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n)
{
    // Most copies are a decoded string of a few bytes: two loads that may overlap cover
    // any length up to twice their size, with no loop and no call.
    uint8_t* d = address(segment, offset);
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

// Up to n bytes from near memory to offset on, stopping before the first byte equal to
// `stop`; gives the count copied.
inline uint16_t copy_in_until(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n, uint8_t stop)
{
    uint8_t* d = address(segment, offset);
    uint16_t k = 0;
    for (; k < n && source[k] != stop; ++k)
        d[k] = source[k];
    return k;
}

} // namespace far
