// Names as DOS and the stub take them: the case rule for filespecs, passwords and
// match keys, the names the stub refuses to create, the bytes DOS refuses and the 8.3
// rule, and filespec patterns built and matched.
#pragma once
#include <cstdint>

#include "format/entry_header.h"

namespace format {

// 0x20 off every byte from 0x61 to 0xFF (so code page 437's upper half moves too).
constexpr uint8_t fold_case(uint8_t b) { return b >= 0x61 ? static_cast<uint8_t>(b - 0x20) : b; }

// DOS opens a device by these names, whatever the extension.
inline constexpr char DeviceNames[][7] = {
    "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$",
};

// The name part (before the first dot) of a name field names a DOS device. Blanks are
// skipped wherever they stand, as DOSBox drops them: " NUL" and "C ON" are devices there.
constexpr bool is_device_name(const uint8_t* name)
{
    uint8_t length = 0;
    while (length < NameBytes && name[length] != 0 && name[length] != '.')
        ++length;
    for (const char* device : DeviceNames) {
        uint8_t i = 0, d = 0;
        for (; i < length; ++i) {
            if (name[i] == ' ')
                continue;
            if (fold_case(name[i]) != static_cast<uint8_t>(device[d]))
                break;
            ++d;
        }
        if (i == length && device[d] == 0)
            return true;
    }
    return false;
}

// A name field (up to NameBytes, NUL-ended when shorter) that could leave the output
// directory or name a device: a \ / or :, a name made only of dots and blanks (the
// empty name too), or a device name. DOSBox drops the blanks and climbs one directory
// for each dot after the first: "...." under C:\A\B\C\ is C:\, and ". ." is "..".
// A name that only ends in a dot or a blank ("README.") is the name without it there.
constexpr bool is_unsafe_name(const uint8_t* name)
{
    bool dots_and_blanks = true;
    for (uint8_t i = 0; i < NameBytes && name[i] != 0; ++i) {
        const uint8_t b = name[i];
        if (b == '\\' || b == '/' || b == ':')
            return true;
        if (b != '.' && b != ' ')
            dots_and_blanks = false;
    }
    return dots_and_blanks || is_device_name(name);
}

// Bytes DOS refuses in a file name: the control bytes and DEL, the separators of a
// path and a drive, the wildcards, and " + , ; < = > [ ] |. (DOSBox 0.74 takes * + ?,
// which MS-DOS refuses; every DOS takes the rest of code page 437.) The blank is not
// among them: DOS pads a name with blanks and drops them.
constexpr bool is_refused_in_name(uint8_t b)
{
    if (b < 0x20 || b == 0x7F)
        return true;
    for (const char* r = "\"*+,/:;<=>?[\\]|"; *r != 0; ++r)
        if (b == static_cast<uint8_t>(*r))
            return true;
    return false;
}

// Why a name cannot be kept by DOS as it is, in the order they are found.
enum class NameFault : uint8_t {
    None,
    RefusedByte,   // a byte is_refused_in_name gives
    Blank,         // DOS would drop it
    NoName,        // nothing before the dot
    LongName,      // more than 8 bytes before the dot
    EndsInDot,     // a dot with nothing after it, which DOS drops
    SecondDot,
    LongExtension, // more than 3 bytes after the dot
    Device,        // is_device_name
};

// The 8.3 rule: a name of 1 to 8 bytes, then a dot and 1 to 3 more, or none, with no
// byte DOS refuses, no blank, and no device's name.
constexpr NameFault dos_name_fault(const uint8_t* name, uint32_t length)
{
    uint32_t dot = length, dots = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (is_refused_in_name(name[i]))
            return NameFault::RefusedByte;
        if (name[i] == ' ')
            return NameFault::Blank;
        if (name[i] == '.' && dots++ == 0)
            dot = i;
    }
    if (dot == 0)
        return NameFault::NoName;
    if (dot > 8)
        return NameFault::LongName;
    if (dot + 1 == length)
        return NameFault::EndsInDot;
    if (dots > 1)
        return NameFault::SecondDot;
    if (dots == 1 && length - dot - 1 > 3)
        return NameFault::LongExtension;
    // is_device_name reads a name field: a name that fits 8.3 fits one.
    uint8_t field[NameBytes] = {};
    for (uint32_t i = 0; i < length; ++i)
        field[i] = name[i];
    return is_device_name(field) ? NameFault::Device : NameFault::None;
}

// A name's match key, laid out as a filespec pattern: the name part in positions 0 to
// 7, the extension in 8 to 10, blank-padded, through the case rule. Bytes that do not
// fit are dropped, as DOS drops them from a name it is given.
inline constexpr uint8_t MatchKeyBytes = 11;
constexpr void match_key(const uint8_t* name, uint8_t* key)
{
    for (uint8_t k = 0; k < MatchKeyBytes; ++k)
        key[k] = ' ';
    uint8_t i = 0, position = 0;
    for (; i < NameBytes && name[i] != 0 && name[i] != '.'; ++i)
        if (position < 8)
            key[position++] = fold_case(name[i]);
    if (i < NameBytes && name[i] == '.') {
        position = 8;
        for (++i; i < NameBytes && name[i] != 0; ++i)
            if (position < MatchKeyBytes)
                key[position++] = fold_case(name[i]);
    }
}

// Building a filespec pattern from what a person typed: '*' fills the rest of its part
// with '?', the first '.' begins the extension, every other byte goes through the case
// rule into the next position. PatternPart says where the next byte goes.
struct PatternPart {
    uint8_t Position = 0;
    uint8_t Limit = 8; // 8 in the name part, MatchKeyBytes in the extension
};

constexpr void clear_pattern(uint8_t* pattern)
{
    for (uint8_t k = 0; k < MatchKeyBytes; ++k)
        pattern[k] = ' ';
}

// False when b has no position left: a ninth name byte, a fourth extension byte, or
// any byte but the dot after a '*' in its part.
constexpr bool add_to_pattern(uint8_t b, PatternPart& part, uint8_t* pattern)
{
    if (b == '*') {
        while (part.Position < part.Limit)
            pattern[part.Position++] = '?';
    } else if (b == '.' && part.Limit == 8) {
        part.Position = 8;
        part.Limit = MatchKeyBytes;
    } else {
        if (part.Position == part.Limit)
            return false;
        pattern[part.Position++] = fold_case(b);
    }
    return true;
}

// A whole typed filespec into a pattern; false when it does not fit.
constexpr bool make_pattern(const uint8_t* text, uint32_t length, uint8_t* pattern)
{
    clear_pattern(pattern);
    PatternPart part;
    for (uint32_t i = 0; i < length; ++i)
        if (!add_to_pattern(text[i], part, pattern))
            return false;
    return true;
}

// A pattern matches a key where each of its bytes is '?' or the key's byte.
constexpr bool pattern_matches(const uint8_t* pattern, const uint8_t* key)
{
    for (uint8_t k = 0; k < MatchKeyBytes; ++k)
        if (pattern[k] != '?' && pattern[k] != key[k])
            return false;
    return true;
}

} // namespace format
