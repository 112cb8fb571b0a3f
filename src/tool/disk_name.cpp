/*
 * Turns stored name fields into names for the disk and finds the reason to refuse one, trying the
 * DOS rules before the system's own.
 */
#include "tool/disk_name.h"

#include "codepage/code_page.h"
#include "format/entry_header.h"
#include "format/names.h"
#include "os/os.h"

namespace tool {

std::string disk_name(const uint8_t* field, bool lower)
{
    std::string dos;
    for (size_t i = 0; i < format::NameBytes && field[i] != 0; ++i)
        dos += static_cast<char>(lower ? codepage::dos_lower(field[i]) : field[i]);
    return codepage::cp437_to_utf8(dos);
}

std::string refusal(const uint8_t* field, bool subdirectory)
{
    if (format::is_unsafe_name(field))
        return subdirectory ? "unsafe subdirectory name" : "unsafe file name";
    // The name is checked with its case as stored, whether or not it is written lowercased.
    return os::name_problem(disk_name(field, false));
}

} // namespace tool
