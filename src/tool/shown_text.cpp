#include "tool/shown_text.h"

#include <cstdio>

namespace tool {

namespace {

// The length of the UTF-8 sequence of a printable character at `at`, or 0.
size_t printable_length(const std::string& text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b = byte(at);
    if (b < 0x80)
        return b >= 0x20 && b != 0x7F ? 1 : 0;
    const size_t length = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || at + length > text.size())
        return 0;
    char32_t c = b & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80)
            return 0;
        c = c << 6 | (byte(at + k) & 0x3F);
    }
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < Least[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || (c >= 0x80 && c <= 0x9F))
        return 0;
    return length;
}

} // namespace

std::string shown_text(const std::string& text)
{
    std::string out;
    for (size_t at = 0; at < text.size();) {
        if (const size_t n = printable_length(text, at)) {
            out.append(text, at, n);
            at += n;
            continue;
        }
        char code[8];
        std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(text[at++]));
        out += code;
    }
    return out;
}

} // namespace tool
