/*
 * Changes the case of code page 437 bytes and converts them to and from UTF-8. One table of
 * capitals serves both directions of case: upper-casing indexes it and lower-casing searches it
 * backwards. The conversions work a character at a time and leave the code page's mapping to the
 * format functions, except for the control glyphs and 7Fh, which are held here. No state is kept
 * between calls.
 */
#include "codepage/code_page.h"

#include "format/code_page.h"

namespace codepage {

namespace {

// Upper case of 80h to A5h; the bytes above have no lower case.
constexpr uint8_t UpperHalf[0x26] = {
    0x80, 0x9A, 0x90, 0x41, 0x8E, 0x41, 0x8F, 0x80, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x8E, 0x8F, // 80-8F
    0x90, 0x92, 0x92, 0x4F, 0x99, 0x4F, 0x55, 0x55, 0x59, 0x99, 0x9A, 0x9B, 0x9C, 0x9D, 0x9E, 0x9F, // 90-9F
    0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA5,                                                             // A0-A5
};

} // namespace

uint8_t dos_upper(uint8_t b)
{
    if (b >= 'a' && b <= 'z')
        return static_cast<uint8_t>(b - 0x20);
    // 82h (é) takes entry 2, which is 90h (É); E0h lies past the table and comes back unchanged.
    if (b >= 0x80 && b < 0x80 + sizeof UpperHalf)
        return UpperHalf[b - 0x80];
    return b;
}

std::string dos_upper(const std::string& cp437)
{
    std::string out;
    for (unsigned char b : cp437)
        out += static_cast<char>(dos_upper(b));
    return out;
}

// For 90h (É) the search skips the byte's own entry and stops at entry 2, giving 82h (é).
uint8_t dos_lower(uint8_t b)
{
    if (b >= 'A' && b <= 'Z')
        return static_cast<uint8_t>(b + 0x20);
    // A capital of the upper half is its own upper case and another letter's.
    if (b >= 0x80 && b < 0x80 + sizeof UpperHalf && UpperHalf[b - 0x80] == b)
        for (uint8_t k = 0; k < sizeof UpperHalf; ++k)
            if (UpperHalf[k] == b && k + 0x80 != b)
                return static_cast<uint8_t>(k + 0x80);
    // Also reached by bytes such as 9Bh, which are their own upper case but no other byte's.
    return b;
}

std::string cp437_to_utf8(const std::string& dos)
{
    std::string out;
    for (unsigned char b : dos) {
        // Three bytes are enough, as no character of the code page lies above U+FFFF.
        uint8_t bytes[3];
        out.append(reinterpret_cast<const char*>(bytes), format::utf8_of(b, bytes));
    }
    return out;
}

std::string screen_utf8(uint8_t b)
{
    // The glyphs of 01h to 1Fh.
    static constexpr char16_t Glyphs[0x20] = {
        0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
        0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
        0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    };
    // These go out as raw bytes for the terminal to act on, though the table has glyphs for them.
    const bool acted_on = b == 0x07 || b == 0x08 || b == 0x09 || b == 0x0A || b == 0x0D;
    if (acted_on || (b > 0x1F && b < 0x7F))
        return std::string(1, static_cast<char>(b));
    const char32_t c = b == 0x7F ? 0x2302 : b < 0x20 ? Glyphs[b] : format::cp437_to_unicode(b);
    std::string out;
    // NUL's blank, U+0020, takes this one-byte form; 01h becomes U+263A and needs three bytes, E2
    // 98 BA.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::optional<std::string> utf8_to_cp437(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = static_cast<unsigned char>(utf8[i]);
        char32_t c;
        size_t extra;
        if (b < 0x80) {
            c = b;
            extra = 0;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else {
            // A stray continuation byte or the lead of a four-byte character; the code page has
            // nothing that needs four.
            return std::nullopt;
        }
        // Checked before the continuation bytes are read: a text ending in E2 98 lacks its third
        // byte and is refused.
        if (i + extra >= utf8.size())
            return std::nullopt;
        for (size_t k = 1; k <= extra; ++k) {
            unsigned char t = static_cast<unsigned char>(utf8[i + k]);
            if ((t & 0xC0) != 0x80)
                return std::nullopt;
            // Each byte adds six bits: C3 A9 gives 3, then E9h, which is é.
            c = c << 6 | (t & 0x3F);
        }
        i += extra + 1;
        // A negative result means the code page lacks the character, and the whole text is refused
        // rather than partly converted.
        const int byte = format::unicode_to_cp437(c);
        if (byte < 0)
            return std::nullopt;
        out += static_cast<char>(byte);
    }
    return out;
}

} // namespace codepage
