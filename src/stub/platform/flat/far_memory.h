// Far memory on the simulated machine: a segment:offset pair addresses the
// machine's conventional-memory arena, exactly as DOS lays it out.
#pragma once
#include <cstdint>

#include "platform/flat_copy.h"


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
    flat::copy(address(segment, offset), source, n);
}

// Up to n bytes from near memory to offset on, stopping before the first byte equal to
// `stop`; gives the count copied.
inline uint16_t copy_in_until(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n, uint8_t stop)
{
    return flat::copy_until(address(segment, offset), source, n, stop);
}

} // namespace far
