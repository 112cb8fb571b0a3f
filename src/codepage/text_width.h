// Columns of text on a terminal. Names come from code page 437, every character of
// which is one column wide, so a character is a column: counting UTF-8 characters
// rather than bytes keeps CAFÉ.TXT as wide as CAFE.TXT.
#pragma once
#include <cstddef>
#include <string>

namespace codepage::text {

inline size_t display_width(const std::string& utf8)
{
    size_t width = 0;
    for (unsigned char b : utf8)
        width += (b & 0xC0) != 0x80;
    return width;
}

// The text padded with blanks on the right to width columns.
inline std::string padded(const std::string& utf8, size_t width)
{
    const size_t have = display_width(utf8);
    return have >= width ? utf8 : utf8 + std::string(width - have, ' ');
}

// The first columns of the text, never cutting a character in two.
inline std::string first_columns(const std::string& utf8, size_t columns)
{
    size_t at = 0, width = 0;
    while (at < utf8.size()) {
        size_t next = at + 1;
        while (next < utf8.size() && (static_cast<unsigned char>(utf8[next]) & 0xC0) == 0x80)
            ++next;
        if (++width > columns)
            break;
        at = next;
    }
    return utf8.substr(0, at);
}

} // namespace codepage::text
