#include "tool/printable.h"

#include <cstdint>
#include <cstdio>

namespace tool {

namespace {

// The length of the UTF-8 sequence of a printable character at text[at], or 0 for a
// control or a byte that starts no well-formed sequence.
size_t printable_length(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return i < text.size() ? static_cast<uint8_t>(text[i]) : uint8_t{0}; };
    const uint8_t b = byte(at);
    if (b < 0x80)
        return b < 0x20 || b == 0x7F ? 0 : 1;
    // The lead byte gives the length and the range of the byte after it, which rules
    // out overlong forms, surrogates and code points past U+10FFFF.
    struct Lead {
        uint8_t first, last; // lead bytes
        size_t length;
        uint8_t low, high;   // the second byte
    };
    constexpr Lead Leads[] = {
        {0xC2, 0xC2, 2, 0xA0, 0xBF}, // U+0080 to U+009F are the C1 controls
        {0xC3, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
        {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
        {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
    };
    for (const Lead& l : Leads) {
        if (b < l.first || b > l.last)
            continue;
        if (byte(at + 1) < l.low || byte(at + 1) > l.high)
            return 0;
        for (size_t i = 2; i < l.length; ++i)
            if ((byte(at + i) & 0xC0) != 0x80)
                return 0;
        return l.length;
    }
    return 0;
}

} // namespace

std::string printable(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (const size_t n = printable_length(text, at); n != 0) {
            out.append(text, at, n);
            at += n;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<uint8_t>(text[at]));
        out += code;
        ++at;
    }
    return out;
}

} // namespace tool
