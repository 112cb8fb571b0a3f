// Far memory where it is an ordinary address (the simulated machine's arena, the page's
// linear memory): a segment:offset pair addresses FarMemory from its start, exactly as
// DOS lays out its first megabyte from address 0.
#pragma once
#include <cstdint>

#include "flat_copy.h"

namespace flat {
// Defined by the platform: the machine's conventional memory and the 64 KB a segment
// may reach beyond it on the host, the one OutputBuffer in the page.
extern uint8_t FarMemory[];
} // namespace flat

namespace far {

inline uint8_t* address(uint16_t segment, uint16_t offset)
{
    return flat::FarMemory + static_cast<uint32_t>(segment) * 16 + offset;
}
inline void store(uint16_t segment, uint16_t offset, uint8_t byte) { *address(segment, offset) = byte; }
inline uint8_t load(uint16_t segment, uint16_t offset) { return *address(segment, offset); }
inline void fill(uint16_t segment, uint16_t offset, uint8_t byte, uint16_t n)
{
    __builtin_memset(address(segment, offset), byte, n);
}
inline void copy_in(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n)
{
    flat::copy(address(segment, offset), source, n);
}
inline uint16_t copy_in_until(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n, uint8_t stop)
{
    return flat::copy_until(address(segment, offset), source, n, stop);
}
inline uint16_t expand_runs_in(uint16_t segment, uint16_t offset, uint16_t block_end, const uint8_t* source,
                               uint32_t n, uint8_t& last, uint8_t& before)
{
    uint8_t* const d = address(segment, offset);
    return static_cast<uint16_t>(flat::expand_runs(d, address(segment, 0) + block_end, source, n, last, before) - d);
}
// Out of line: each platform takes the fastest way it has.
uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc);

} // namespace far
