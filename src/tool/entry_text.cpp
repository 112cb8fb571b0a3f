/*
 * Turns the raw fields of an entry header into short texts, each function working on its arguments
 * alone.
 */
#include "tool/entry_text.h"

#include <cstdio>

#include "format/date_time.h"
#include "format/methods.h"

namespace tool {

std::string method_name(uint8_t m)
{
    std::string name = std::to_string(m) + " ";
    if (m == format::method::EndOfArchive)
        return name + "end";
    // The table of file methods is read only for a number that is_file_method accepts.
    if (format::is_file_method(m))
        return name + format::file_method(m).Name;
    if (m == format::method::Subdirectory)
        return name + "subdir";
    if (m == format::method::EndOfSubdirectory)
        return name + "end of subdir";
    return name + "unknown";
}

std::string ratio_text(uint64_t coded, uint64_t original)
{
    if (original == 0)
        return "-";
    // Half the original is added so that the division rounds to nearest: 2 of 3 bytes gives (200 +
    // 1) / 3 = 67%.
    return std::to_string((coded * 100 + original / 2) / original) + "%";
}

std::string date_text(uint16_t dos_date)
{
    const format::DateTime t = format::decode_date_time(dos_date, 0);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
    return text;
}

std::string time_text(uint16_t dos_time)
{
    const format::DateTime t = format::decode_date_time(0, dos_time);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    return text;
}

} // namespace tool
