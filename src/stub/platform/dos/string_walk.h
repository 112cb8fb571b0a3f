// The LZW decoders' walk of a string's links, written out by hand for DOS: the
// compiler spills the walk's pointers inside the large decode loop, and a walk of a
// dozen instructions a link is most of the time a short string takes. Here it is six.
#pragma once
#include <cstdint>

namespace walk {

// The decoders' tables fill the work area, with no room for the string history: every
// string is walked.
inline constexpr bool HistoryKept = false;

// Whether method 4's lookup pairs two short codes in one entry: no room in the image for the code that makes them.
inline constexpr bool PairedLookup = false;

// The run-length stage's literals go in by hand (literals.cpp).
inline constexpr bool LiteralsByHand = true;

// Methods 8 and 9 take their common codes by hand (codes.cpp), and methods 5 and 6
// theirs once the table is full (crunched_codes.cpp).
inline constexpr bool CodesByHand = true;

// Stores the string of code below sp, last byte first: suffix[code], and while code is
// 256 or above, the string of prefix[code] before it. Gives the place of the first
// byte, or nothing when a string needs more than `bytes` bytes (1 or more).
inline uint8_t* push_string(uint8_t* sp, uint16_t code, const uint16_t* prefix, const uint8_t* suffix,
                            uint16_t bytes)
{
    uint32_t at = reinterpret_cast<uint32_t>(sp) - 1, c = code;
    uint8_t scratch;
    // Downward stores with the direction flag set for the walk, clear again after it.
    asm volatile("std\n"
                 "1:\n\t"
                 "movb (%[suffix],%[c]), %%al\n\t"
                 "stosb\n\t"
                 "cmpw $256, %w[c]\n\t"
                 "jb 2f\n\t"
                 "movzwl (%[prefix],%[c],2), %[c]\n\t"
                 "loop 1b\n"
                 "2:\n\t"
                 "cld"
                 : "+D"(at), [c] "+S"(c), "+c"(bytes), "=&a"(scratch)
                 : [suffix] "b"(suffix), [prefix] "d"(prefix)
                 : "cc", "memory");
    if (bytes == 0)
        return nullptr;
    if (at + 1 == 0) // a place in the segment above its first byte: tells the compiler so
        __builtin_unreachable();
    return reinterpret_cast<uint8_t*>(at + 1);
}

// The same for the 12-bit methods' string table: entries of six bytes, the predecessor
// at offset 2 (0xFFFF: none, the entry is a single byte) and the character at offset 4.
inline uint8_t* push_chain(uint8_t* sp, uint16_t entry, const void* table, uint16_t bytes)
{
    uint32_t at = reinterpret_cast<uint32_t>(sp) - 1, e = entry;
    uint8_t scratch;
    asm volatile("std\n"
                 "1:\n\t"
                 "leal (%[e],%[e],2), %[e]\n\t"
                 "movb 4(%[table],%[e],2), %%al\n\t"
                 "stosb\n\t"
                 "movzwl 2(%[table],%[e],2), %[e]\n\t"
                 "cmpw $0xFFFF, %w[e]\n\t"
                 "je 2f\n\t"
                 "loop 1b\n"
                 "2:\n\t"
                 "cld"
                 : "+D"(at), [e] "+S"(e), "+c"(bytes), "=&a"(scratch)
                 : [table] "b"(table)
                 : "cc", "memory");
    if (bytes == 0)
        return nullptr;
    if (at + 1 == 0)
        __builtin_unreachable();
    return reinterpret_cast<uint8_t*>(at + 1);
}

} // namespace walk
