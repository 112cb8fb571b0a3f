#include "tool/name_selection.h"

#include "codepage/code_page.h"
#include "reader/name_pattern.h"
#include "writer/dos_names.h"

namespace tool {

namespace {

bool pattern_of(const std::string& dos, uint8_t* pattern)
{
    return reader::make_pattern(reinterpret_cast<const uint8_t*>(dos.data()), static_cast<uint32_t>(dos.size()),
                                pattern);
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
    std::string name = writer::dos_upper(*dos);
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) {
        n.in_subdirectory = true;
        if (!pattern_of(name.substr(0, slash), n.subdirectory))
            return "is no DOS name pattern: at most 8 characters, a dot and 3 more, with * and ?";
        name = name.substr(slash + 1);
        if (name.empty())
            name = "*.*"; // SUB/ is everything in it
    }
    if (!pattern_of(name, n.name))
        return "is no DOS name pattern: at most 8 characters, a dot and 3 more, with * and ?";
    (exclude ? leaves_ : takes_).push_back(n);
    return "";
}

namespace {

bool field_matches(const uint8_t* pattern, const uint8_t* field)
{
    uint8_t upper[format::NameBytes + 1] = {};
    for (size_t i = 0; i < format::NameBytes && field[i] != 0; ++i)
        upper[i] = static_cast<uint8_t>(writer::dos_upper(std::string(1, static_cast<char>(field[i])))[0]);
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

std::vector<std::string> NameSelection::unmatched() const
{
    std::vector<std::string> out;
    for (const Name& n : takes_)
        if (!n.matched)
            out.push_back(n.given);
    return out;
}

} // namespace tool
