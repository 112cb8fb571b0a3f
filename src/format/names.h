// Names as DOS and the stub take them: the case rule for filespecs, passwords and
// match keys, and the names the stub refuses to create.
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

// A pattern matches a key where each of its bytes is '?' or the key's byte.
constexpr bool pattern_matches(const uint8_t* pattern, const uint8_t* key)
{
    for (uint8_t k = 0; k < MatchKeyBytes; ++k)
        if (pattern[k] != '?' && pattern[k] != key[k])
            return false;
    return true;
}

} // namespace format
