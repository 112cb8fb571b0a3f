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

// Up to n bytes from near memory to offset on, stopping before the first byte equal to
// `stop`; gives the count copied. A scan and a copy; out of line, as it serves
// several decoders.
uint16_t copy_in_until(uint16_t segment, uint16_t offset, const uint8_t* source, uint16_t n, uint8_t stop);

// The CRC-16 table of crc16/crc16.h, and a second table that takes a byte two steps on
// at once: CrcPair[i] = (Crc[i] >> 8) ^ Crc[Crc[i] & 0xFF]. As the CRC is linear, two
// bytes b0 b1 then take crc ^= b0 | b1 << 8 and crc = CrcPair[crc & 0xFF] ^ Crc[crc >> 8].
// The tables lie in uninitialised memory and start.S fills them at start-up: carried in
// the image, their 1,024 bytes would not pack.
extern "C" uint16_t Crc[256], CrcPair[256];

// CRC-16 of the first count bytes of the block: seven instructions for two bytes, the
// index scaled by the 386's addressing.
inline uint16_t crc16_of_block(uint16_t segment, uint16_t count, uint16_t crc)
{
    uint16_t at = 0;
    uint32_t index;
    uint16_t scratch;
    asm volatile("movw %w[segment], %%fs\n\t"
                 "xorl %[index], %[index]\n\t"
                 "shrw $1, %%cx\n\t"
                 "jnc 1f\n\t"
                 "lodsb %%fs:(%%si), %%al\n\t"
                 "xorb %%dl, %%al\n\t"
                 "movb %%al, %b[index]\n\t"
                 "movb %%dh, %%dl\n\t"
                 "xorb %%dh, %%dh\n\t"
                 "xorw Crc(,%[index],2), %%dx\n"
                 "1:\n\t"
                 "jcxz 3f\n"
                 "2:\n\t"
                 "lodsw %%fs:(%%si), %%ax\n\t"
                 "xorw %%dx, %%ax\n\t"
                 "movb %%al, %b[index]\n\t"
                 "movw CrcPair(,%[index],2), %%dx\n\t"
                 "movb %%ah, %b[index]\n\t"
                 "xorw Crc(,%[index],2), %%dx\n\t"
                 "loop 2b\n"
                 "3:"
                 : "+d"(crc), "+c"(count), "+S"(at), [index] "=&b"(index), "=&a"(scratch)
                 : [segment] "r"(segment)
                 : "cc", "memory");
    return crc;
}

} // namespace far
