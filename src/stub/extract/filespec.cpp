// Selecting entries by filespec, and refusing names that could escape.
#include "extract/entries.h"
#include "format/names.h"
#include "run/run_context.h"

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
    for (; i < format::NameBytes && name[i] != 0 && name[i] != '.'; ++i)
        if (position < 8)
            key[position++] = format::fold_case(name[i]);
    if (i < format::NameBytes && name[i] == '.') {
        position = 8;
        for (++i; i < format::NameBytes && name[i] != 0; ++i)
            if (position < PatternBytes)
                key[position++] = format::fold_case(name[i]);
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

// One copy in the image for the entry loop and the subdirectories alike.
bool is_unsafe_name(const uint8_t* name) { return format::is_unsafe_name(name); }

} // namespace extract
