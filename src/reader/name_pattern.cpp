#include "reader/name_pattern.h"

namespace reader {

bool make_pattern(const uint8_t* text, uint32_t length, uint8_t* pattern)
{
    for (uint8_t k = 0; k < format::MatchKeyBytes; ++k)
        pattern[k] = ' ';
    uint8_t position = 0, limit = 8;
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = text[i];
        if (b == '*') {
            while (position < limit)
                pattern[position++] = '?';
        } else if (b == '.' && limit == 8) {
            position = 8;
            limit = format::MatchKeyBytes;
        } else {
            if (position == limit)
                return false;
            pattern[position++] = format::fold_case(b);
        }
    }
    return true;
}

bool name_matches(const uint8_t* pattern, const uint8_t* name)
{
    uint8_t key[format::MatchKeyBytes];
    format::match_key(name, key);
    return format::pattern_matches(pattern, key);
}

} // namespace reader
