// Selecting entries by filespec, and refusing names that could escape.
#include "extract/entries.h"
#include "format/names.h"
#include "run/run_context.h"

namespace extract {

static_assert(PatternBytes == format::MatchKeyBytes, "a filespec is laid out as a match key");

bool match_filespecs()
{
    if (Run.FilespecCount == 0)
        return true;
    uint8_t key[format::MatchKeyBytes];
    format::match_key(Entries.ProgressLine.Name, key);
    for (uint8_t p = 0; p < Run.FilespecCount; ++p)
        if (format::pattern_matches(Run.FilespecTable[p], key))
            return true;
    return false;
}

// One copy in the image for the entry loop and the subdirectories alike.
bool is_unsafe_name(const uint8_t* name) { return format::is_unsafe_name(name); }

} // namespace extract
