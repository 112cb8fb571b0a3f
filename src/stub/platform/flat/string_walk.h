// The LZW decoders' walk of a string's links on the host and in the page. DOS has it
// written out by hand; this is the same walk in C++.
#pragma once
#include <cstdint>

namespace walk {

// Memory to spare: the LZW methods copy strings from the history.
inline constexpr bool HistoryKept = true;

// Whether method 4's lookup pairs two short codes in one entry: two bytes a lookup where a load's latency is the cost.
inline constexpr bool PairedLookup = true;

// The run-length stage's literals go in through the compiled take_fitting.
inline constexpr bool LiteralsByHand = false;

// Methods 8 and 9 take every code in the compiled loop.
inline constexpr bool CodesByHand = false;

// Stores the string of code below sp, last byte first: suffix[code], and while code is
// 256 or above, the string of prefix[code] before it. Gives the place of the first
// byte, or nothing when a string needs more than `bytes` bytes (1 or more).
inline uint8_t* push_string(uint8_t* sp, uint16_t code, const uint16_t* prefix, const uint8_t* suffix,
                            uint16_t bytes)
{
    for (;;) {
        *--sp = suffix[code];
        if (code < 256)
            return sp;
        if (--bytes == 0)
            return nullptr;
        code = prefix[code];
    }
}

// The same for the 12-bit methods' string table: entries of six bytes, the predecessor
// at offset 2 (0xFFFF: none, the entry is a single byte) and the character at offset 4.
inline uint8_t* push_chain(uint8_t* sp, uint16_t entry, const void* table, uint16_t bytes)
{
    const uint8_t* t = static_cast<const uint8_t*>(table);
    for (;;) {
        const uint8_t* e = t + 6 * entry;
        *--sp = e[4];
        entry = static_cast<uint16_t>(e[2] | e[3] << 8);
        if (entry == 0xFFFF)
            return sp;
        if (--bytes == 0)
            return nullptr;
    }
}

} // namespace walk
