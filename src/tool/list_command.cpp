// selfx list: the entries of a self-extracting file or a bare archive, as a table.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "codepage/code_page.h"
#include "platform/host/machine.h"
#include "tool/commands.h"
#include "writer/archive_reader.h"
#include "writer/report.h"
#include "writer/text_width.h"

namespace {

const char ListUsage[] =
    "usage: selfx list FILE\n"
    "\n"
    "Shows the entries of a self-extracting file, or of a bare archive: name, method,\n"
    "coded and original sizes, ratio (coded size as a percentage of the original),\n"
    "date, time and CRC-16. The files of a subdirectory are indented below its name.\n"
    "-h or --help shows this text.\n"
    "\n"
    "The exit status is 0 when the archive was read to its end marker, 1 when the\n"
    "file is neither a self-extracting file nor an archive, or is damaged (the entries\n"
    "before the damage are shown), 2 for a wrong command line.\n";

// A name from the archive as the terminal gets it: code page 437 in UTF-8, and the
// control bytes as codes, so that a hostile name cannot steer the terminal.
std::string shown(const std::string& dos)
{
    std::string out;
    for (unsigned char b : dos) {
        if (b < 0x20 || b == 0x7F) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", b);
            out += code;
        } else {
            out += codepage::cp437_to_utf8(std::string(1, static_cast<char>(b)));
        }
    }
    return out;
}

// The whole file; false with errno set when it cannot be read (a folder, say).
bool read_whole(const std::string& path, writer::Bytes& file)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        file.insert(file.end(), buffer, buffer + got);
    const bool bad = std::ferror(in) != 0;
    const int why = errno;
    std::fclose(in);
    errno = why;
    return !bad;
}

const char Rule[] = "--------------  -------------  ----------  ----------  -----  ----------  --------  ----\n";

} // namespace

int list_command(const Arguments& args)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(ListUsage, stdout);
        return 0;
    }
    if (args.size() != 1) {
        std::fputs("selfx list: usage: selfx list FILE (see selfx list --help)\n", stderr);
        return 2;
    }
    const std::string& path = args[0];
    writer::Bytes file;
    if (!read_whole(path, file)) {
        std::fprintf(stderr, "selfx list: %s: cannot be read: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    const writer::Listing listing = writer::read_listing(file);
    if (listing.entries.empty() && !listing.error.empty()) {
        std::fprintf(stderr, "selfx list: %s: %s\n", path.c_str(), shown(listing.error).c_str());
        return 1;
    }

    std::printf("%s: %s, archive at offset %zu\n\n", path.c_str(),
                listing.self_extracting ? "self-extracting file" : "bare archive", listing.archive_start);
    std::printf("Name            Method             Coded    Original  Ratio  Date        Time      CRC\n%s", Rule);
    uint64_t coded = 0, original = 0;
    size_t files = 0;
    int depth = 0;
    for (const writer::ListedEntry& e : listing.entries) {
        const writer::EntryHeader& h = e.header;
        const std::string indent(2 * static_cast<size_t>(depth), ' ');
        const std::string name = shown(writer::name_of(h));
        const writer::DosStamp stamp = writer::stamp_of(h);
        if (h.Method == writer::method::Subdirectory) {
            std::printf("%s%s  %-13s  %10s  %10s  %5s  %s  %s\n", indent.c_str(),
                        writer::text::padded(name + "\\", 14 - indent.size()).c_str(), writer::method_name(h.Method).c_str(), "", "", "",
                        writer::date_text(stamp).c_str(), writer::time_text(stamp).c_str());
            ++depth;
            continue;
        }
        if (h.Method == writer::method::EndOfSubdirectory) {
            depth = depth > 0 ? depth - 1 : 0;
            continue;
        }
        std::printf("%s%s  %-13s  %10u  %10u  %5s  %s  %s  %04X\n", indent.c_str(),
                    writer::text::padded(name, 14 - indent.size()).c_str(), writer::method_name(h.Method).c_str(), h.CompressedSize, h.UncompressedSize,
                    writer::ratio_text(h.CompressedSize, h.UncompressedSize).c_str(), writer::date_text(stamp).c_str(),
                    writer::time_text(stamp).c_str(), h.Crc);
        ++files;
        coded += h.CompressedSize;
        original += h.UncompressedSize;
    }
    std::printf("%s%-14s  %-13s  %10llu  %10llu  %5s\n", Rule, (std::to_string(files) + (files == 1 ? " file" : " files")).c_str(), "",
                static_cast<unsigned long long>(coded), static_cast<unsigned long long>(original),
                writer::ratio_text(coded, original).c_str());
    if (!listing.error.empty()) {
        std::fprintf(stderr, "selfx list: %s: %s\n", path.c_str(), shown(listing.error).c_str());
        return 1;
    }
    return 0;
}
