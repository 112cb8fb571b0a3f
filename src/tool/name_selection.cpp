/*
 * Decides which archive entries an extraction takes. A NAME is turned into code page 437,
 * upper-cased, split at its last slash and stored as one or two DOS patterns, in the taking or the
 * leaving list. Entries are then tested against both lists, and the taking NAMEs that match are
 * marked along the way, so the list of unmatched NAMEs is complete only after the entries have
 * been through.
 */
#include "tool/name_selection.h"

#include "codepage/code_page.h"
#include "reader/name_pattern.h"

namespace tool {

namespace {

bool pattern_of(const std::string& dos, uint8_t* pattern)
{
    return reader::make_pattern(reinterpret_cast<const uint8_t*>(dos.data()), static_cast<uint32_t>(dos.size()),
                                pattern);
}

// A lone * takes every name, as unzip and a shell mean it; on DOS it takes the names
// without an extension, which *. still takes.
std::string every_name(const std::string& pattern) { return pattern == "*" ? "*.*" : pattern; }

// One part of a pattern in words: "any", "no", or its text with its ? kept.
std::string part_text(const uint8_t* part, size_t length)
{
    size_t used = length;
    while (used > 0 && part[used - 1] == ' ')
        --used;
    bool all = used == length;
    for (size_t i = 0; i < used; ++i)
        all = all && part[i] == '?';
    if (all || used == 0)
        return all ? "any" : "no";
    return codepage::cp437_to_utf8(std::string(reinterpret_cast<const char*>(part), used));
}

// "any name with the extension TXT"
std::string pattern_text(const uint8_t* pattern)
{
    const std::string name = part_text(pattern, 8), extension = part_text(pattern + 8, 3);
    std::string out = name == "any" ? "any name" : "the name " + name;
    out += extension == "any"  ? " with any extension"
           : extension == "no" ? " with no extension"
                               : " with the extension " + extension;
    return out;
}

} // namespace

std::string NameSelection::add(const std::string& utf8, bool exclude)
{
    const std::optional<std::string> dos = codepage::utf8_to_cp437(utf8);
    if (!dos)
        return "holds a character that code page 437 lacks, so no DOS name matches it";
    Name n;
    n.given = utf8;
    // Letters of code page 437 in either case, beyond what DOS's own rule folds.
    std::string name = codepage::dos_upper(*dos);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        n.in_subdirectory = true;
        if (!pattern_of(every_name(name.substr(0, slash)), n.subdirectory))
            return "is no DOS name pattern: at most 8 characters, a dot and 3 more, with * and ?";
        name = name.substr(slash + 1);
        if (name.empty())
            name = "*.*"; // SUB/ is everything in it
    }
    if (!pattern_of(every_name(name), n.name))
        return "is no DOS name pattern: at most 8 characters, a dot and 3 more, with * and ?";
    (exclude ? leaves_ : takes_).push_back(n);
    return "";
}

namespace {

bool field_matches(const uint8_t* pattern, const uint8_t* field)
{
    // The extra zero byte ends the name even when it fills the whole field with no zero of its
    // own.
    uint8_t upper[format::NameBytes + 1] = {};
    for (size_t i = 0; i < format::NameBytes && field[i] != 0; ++i)
        upper[i] = codepage::dos_upper(field[i]);
    return reader::name_matches(pattern, upper);
}

} // namespace

bool NameSelection::matches(const Name& n, const reader::WalkedEntry& entry)
{
    if (n.in_subdirectory && (entry.Subdirectory[0] == 0 || !field_matches(n.subdirectory, entry.Subdirectory)))
        return false;
    return field_matches(n.name, entry.Header.Name);
}

bool NameSelection::selects(const reader::WalkedEntry& entry)
{
    // With no taking NAME, an entry starts as taken. The loop does not stop at the first match, so
    // that each NAME that fits is marked, even where a leaving NAME then drops the entry.
    bool taken = takes_.empty();
    for (Name& n : takes_)
        if (matches(n, entry))
            taken = n.matched = true;
    if (!taken)
        return false;
    for (const Name& n : leaves_)
        if (matches(n, entry))
            return false;
    return true;
}

std::vector<NameSelection::Unmatched> NameSelection::unmatched() const
{
    std::vector<Unmatched> out;
    for (const Name& n : takes_) {
        if (n.matched)
            continue;
        // For *.TXT the text begins "as a DOS filespec: any name with the extension TXT".
        std::string meaning;
        if (n.given.find_first_of("*?") != std::string::npos) {
            meaning = "as a DOS filespec: " + pattern_text(n.name);
            if (n.in_subdirectory)
                meaning += ", in a subdirectory that " + n.given.substr(0, n.given.find_last_of("/\\")) + " matches";
            meaning += "; ? is any one character, and * fills the rest of its part";
        }
        out.push_back({n.given, meaning});
    }
    return out;
}

} // namespace tool
