/*
 * Matches an entry name against a filespec by way of its match key.
 */
#include "reader/name_pattern.h"

namespace reader {

bool name_matches(const uint8_t* pattern, const uint8_t* name)
{
    uint8_t key[format::MatchKeyBytes];
    format::match_key(name, key);
    return format::pattern_matches(pattern, key);
}

} // namespace reader
