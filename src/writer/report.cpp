/*
 * Turns an entry's method, sizes and DOS date stamp into short texts for people to read.
 */
#include "writer/report.h"

#include <cstdio>

#include "format/date_time.h"

namespace writer {

std::string method_name(uint8_t m)
{
    std::string name = std::to_string(m) + " ";
    if (m == method::EndOfArchive)
        return name + "end";
    if (format::is_file_method(m))
        return name + format::file_method(m).Name;
    if (m == method::Subdirectory)
        return name + "subdir";
    if (m == method::EndOfSubdirectory)
        return name + "end of subdir";
    return name + "unknown";
}

std::string ratio_text(uint64_t coded, uint64_t original)
{
    // Empty data has no ratio, and the division below needs a divisor other than zero.
    if (original == 0)
        return "-";
    // Adding half the original rounds to the nearest percent: 2 of 3 bytes give (200 + 1) / 3 =
    // 67, where plain division would give 66.
    return std::to_string((coded * 100 + original / 2) / original) + "%";
}

std::string date_text(DosStamp s)
{
    const format::DateTime t = format::decode_date_time(s.date, s.time);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", t.Year, t.Month, t.Day);
    return text;
}

std::string time_text(DosStamp s)
{
    const format::DateTime t = format::decode_date_time(s.date, s.time);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.Hour, t.Minute, t.Second);
    return text;
}

} // namespace writer
