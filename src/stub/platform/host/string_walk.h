// The LZW decoders' walk of a string's links. DOS has it written out by hand; this is
// the same walk in C++.
#pragma once
#include <cstdint>

namespace walk {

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

} // namespace walk
