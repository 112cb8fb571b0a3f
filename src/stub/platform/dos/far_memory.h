// Far memory on DOS: the OutputBuffer is a DOS block of its own, reached through FS
// so that DS and ES stay on the program's segment as the compiled code expects.
#pragma once
#include <cstdint>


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

// The CRC-16 table of output/crc16.h in two halves, the low bytes and the high bytes
// of its entries, so that a step needs no shift. They lie in uninitialised memory and
// start.S fills them from the bit definition at start-up: carried in the image, their
// 512 bytes would not pack.
extern "C" uint8_t CrcLow[256];
extern "C" uint8_t CrcHigh[256];

// CRC-16 of the first count bytes of the block: seven instructions a byte.
inline uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc)
{
    if (count == 0)
        return crc;
    uint16_t at = 0, index;
    uint8_t scratch;
    asm volatile("movw %w[segment], %%fs\n\t"
                 "xorw %[index], %[index]\n"
                 "1:\n\t"
                 "lodsb %%fs:(%%si), %%al\n\t"
                 "xorb %%dl, %%al\n\t"
                 "movb %%al, %b[index]\n\t"
                 "movb %%dh, %%dl\n\t"
                 "xorb CrcLow(%[index]), %%dl\n\t"
                 "movb CrcHigh(%[index]), %%dh\n\t"
                 "loop 1b"
                 : "+d"(crc), "+c"(count), "+S"(at), [index] "=&b"(index), "=&a"(scratch)
                 : [segment] "r"(segment)
                 : "memory");
    return crc;
}

} // namespace far
