#include "tool/shown_text.h"

#include <cstdio>

#include "tool/utf8_sequence.h"

namespace tool {

namespace {

// The length of the UTF-8 sequence of a printable character at `at`, or 0.
size_t printable_length(const std::string& text, size_t at)
{
    char32_t c = 0;
    const size_t length = utf8_sequence(text, at, c);
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) ? 0 : length;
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
