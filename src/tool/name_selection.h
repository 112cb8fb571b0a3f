// The NAMEs of selfx extract: the entries to take and (-x) the ones to leave, each a
// DOS filespec matched as the stub matches one, case-insensitively, but for a lone *,
// which takes every name as unzip's does (*. takes the names with no extension). A NAME with a
// slash, SUB/PATTERN, matches inside the subdirectories that SUB matches; one without
// matches at every level.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "format/names.h"
#include "reader/entry_walk.h"

namespace tool {

class NameSelection {
public:
    // Empty when the NAME is taken, else why not.
    std::string add(const std::string& utf8, bool exclude);
    // Notes every taking NAME that matched.
    bool selects(const reader::WalkedEntry& entry);
    // The taking NAMEs that matched nothing so far, as given, with what a NAME with
    // wildcards means in words (else empty).
    struct Unmatched {
        std::string given;
        std::string meaning;
    };
    std::vector<Unmatched> unmatched() const;
    bool takes_all() const { return takes_.empty(); }

private:
    struct Name {
        std::string given;
        bool in_subdirectory = false;
        uint8_t subdirectory[format::MatchKeyBytes];
        uint8_t name[format::MatchKeyBytes];
        bool matched = false;
    };
    static bool matches(const Name& n, const reader::WalkedEntry& entry);
    std::vector<Name> takes_;
    std::vector<Name> leaves_;
};

} // namespace tool
