// Far memory on DOS: the OutputBuffer is a DOS block of its own, reached through FS
// so that DS and ES stay on the program's segment as the compiled code expects.
#pragma once
#include <cstdint>

#include "output/crc16.h"

namespace far {

inline void store(uint16_t segment, uint16_t offset, uint8_t byte)
{
    uint32_t at = offset;
    asm volatile("movw %w0, %%fs\n\tmovb %b2, %%fs:(%1)" : : "r"(segment), "r"(at), "q"(byte) : "memory");
}

inline uint8_t load(uint16_t segment, uint16_t offset)
{
    uint32_t at = offset;
    uint8_t byte;
    asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%2), %b0" : "=q"(byte) : "r"(segment), "r"(at) : "memory");
    return byte;
}

// n copies of byte from offset on; offset + n stays within the block.
inline void fill(uint16_t segment, uint16_t offset, uint8_t byte, uint16_t n)
{
    uint32_t at = offset, count = n;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tcld\n\trep stosb\n\tpopw %%es"
                 : "+D"(at), "+c"(count) : "a"(byte), "r"(segment) : "memory");
}

// n bytes from near memory to offset on.
inline void copy_in(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n)
{
    uint32_t at = offset, count = n;
    asm volatile("pushw %%es\n\tmovw %w3, %%es\n\tcld\n\trep movsb\n\tpopw %%es"
                 : "+D"(at), "+S"(source), "+c"(count) : "r"(segment) : "memory");
}

// CRC-16 of the first count bytes of the block, two bytes to a load.
inline uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc)
{
    uint16_t at = 0;
    if (count & 1)
        crc = crc16::step(crc, load(segment, at++));
    for (; at < count; at += 2) {
        uint32_t offset = at;
        uint16_t pair;
        asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%2), %w0" : "=r"(pair) : "r"(segment), "r"(offset) : "memory");
        crc = crc16::step(crc, static_cast<uint8_t>(pair));
        crc = crc16::step(crc, static_cast<uint8_t>(pair >> 8));
    }
    return crc;
}

} // namespace far
