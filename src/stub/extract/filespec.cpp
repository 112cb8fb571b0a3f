// Selecting entries by filespec, and refusing names that could escape.
#include "archive/entry_header.h"
#include "extract/entries.h"
#include "run/command_line.h"
#include "run/run_state.h"

namespace extract {

namespace {
constexpr uint8_t Blank = 0x20;
}

bool match_filespecs()
{
    if (Run.FilespecCount == 0)
        return true;
    // The name part into positions 0 to 7 and the extension into 8 to 10; bytes that
    // do not fit are dropped, as DOS drops them from a name it is given.
    uint8_t key[PatternBytes];
    for (uint8_t& b : key)
        b = Blank;
    const uint8_t* name = Entries.ProgressLine.Name;
    uint8_t i = 0, position = 0;
    for (; i < header::NameBytes && name[i] != 0 && name[i] != '.'; ++i)
        if (position < 8)
            key[position++] = fold_case(name[i]);
    if (i < header::NameBytes && name[i] == '.') {
        position = 8;
        for (++i; i < header::NameBytes && name[i] != 0; ++i)
            if (position < PatternBytes)
                key[position++] = fold_case(name[i]);
    }
    for (uint8_t p = 0; p < Run.FilespecCount; ++p) {
        const uint8_t* pattern = Run.FilespecTable[p];
        uint8_t k = 0;
        while (k < PatternBytes && (pattern[k] == '?' || pattern[k] == key[k]))
            ++k;
        if (k == PatternBytes)
            return true;
    }
    return false;
}

namespace {

constexpr char DeviceNames[][7] = {
    "CON", "PRN", "AUX", "NUL", "COM1", "COM2", "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$",
};

// The name part (before the first dot, trailing blanks dropped) is a DOS device.
bool is_device(const uint8_t* name)
{
    uint8_t length = 0;
    while (length < header::NameBytes && name[length] != 0 && name[length] != '.')
        ++length;
    while (length > 0 && name[length - 1] == Blank)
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

} // namespace

bool is_unsafe_name(const uint8_t* name)
{
    uint8_t length = 0;
    for (; length < header::NameBytes && name[length] != 0; ++length) {
        uint8_t b = name[length];
        if (b == '\\' || b == '/' || b == ':')
            return true;
    }
    if (length == 0)
        return true;
    if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.')))
        return true;
    return is_device(name);
}

} // namespace extract
