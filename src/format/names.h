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

// The name part (before the first dot, trailing blanks dropped) of a name field names
// a DOS device.
constexpr bool is_device_name(const uint8_t* name)
{
    uint8_t length = 0;
    while (length < NameBytes && name[length] != 0 && name[length] != '.')
        ++length;
    while (length > 0 && name[length - 1] == ' ')
        --length;
    for (const char* device : DeviceNames) {
        uint8_t i = 0;
        while (i < length && device[i] != 0 && fold_case(name[i]) == static_cast<uint8_t>(device[i]))
            ++i;
        if (i == length && device[i] == 0)
            return true;
    }
    return false;
}

// A name field (up to NameBytes, NUL-ended when shorter) that could leave the output
// directory or name a device: a \ / or :, empty, . or .., or a device name.
constexpr bool is_unsafe_name(const uint8_t* name)
{
    uint8_t length = 0;
    for (; length < NameBytes && name[length] != 0; ++length) {
        const uint8_t b = name[length];
        if (b == '\\' || b == '/' || b == ':')
            return true;
    }
    if (length == 0)
        return true;
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.')))
        return true;
    return is_device_name(name);
}

} // namespace format
