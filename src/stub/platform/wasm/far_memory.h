// Far memory in the browser: the OutputBuffer is one block of the module's linear
// memory, and a segment:offset pair addresses it from its start, as the simulated
// machine's arena does from address 0.
#pragma once
#include <cstdint>

#include "platform/flat_copy.h"

namespace wasm {
// Room for the largest OutputBuffer a 16-bit count can describe.
inline constexpr uint32_t OutputBlockBytes = 65536;
extern uint8_t OutputBlock[OutputBlockBytes];
} // namespace wasm

namespace far {

inline uint8_t* address(uint16_t segment, uint16_t offset)
{
    return wasm::OutputBlock + static_cast<uint32_t>(segment) * 16 + offset;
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

// Up to n bytes from near memory to offset on, stopping before the first byte equal to
// `stop`; gives the count copied.
inline uint16_t copy_in_until(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n, uint8_t stop)
{
    return flat::copy_until(address(segment, offset), source, n, stop);
}

// CRC-16 of the first count bytes of the block.
uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc);

} // namespace far
