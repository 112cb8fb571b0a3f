// Reading UTF-8 one character at a time, for text from outside that may not be UTF-8
// at all: a file name, a folder.
#pragma once
#include <cstddef>
#include <string_view>

namespace tool {

// The length (1 to 4) of the well-formed UTF-8 sequence at `at`, its character in c;
// 0 where the bytes there are no such sequence (a stray continuation byte, a cut or
// overlong one, a surrogate, a code point beyond U+10FFFF).
inline size_t utf8_sequence(std::string_view text, size_t at, char32_t& c)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = byte(at);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    const size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    c = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (byte(at + k) & 0x3F);
    }
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

} // namespace tool
