#include "tool/entry_text.h"

#include <cstdio>

namespace tool {

std::string method_name(uint8_t m)
{
    std::string name = std::to_string(m) + " ";
    if (m == format::method::EndOfArchive)
        return name + "end";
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
    return std::to_string((coded * 100 + original / 2) / original) + "%";
}

std::string date_text(writer::DosStamp s)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", 1980 + (s.date >> 9), s.date >> 5 & 0x0F, s.date & 0x1F);
    return text;
}

std::string time_text(writer::DosStamp s)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", s.time >> 11, s.time >> 5 & 0x3F, (s.time & 0x1F) * 2);
    return text;
}

} // namespace tool
