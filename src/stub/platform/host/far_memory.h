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

inline void copy_in(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n)
{
    // Most copies are a decoded string of a few bytes: eight at a time, without a call.
    uint8_t* d = address(segment, offset);
    if (n > 64) {
        __builtin_memcpy(d, source, n);
        return;
    }
    for (; n >= 8; n -= 8, d += 8, source += 8)
        __builtin_memcpy(d, source, 8);
    for (; n > 0; --n)
        *d++ = *source++;
}

} // namespace far
