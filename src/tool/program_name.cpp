/*
 * Settles the name the program opens itself by, trying the sources in order of preference: the
 * name asked for, the output's own name, then one built from its usable characters. The built name
 * is checked by the same writer::dos_name as the output's own, with a fixed name behind it, and
 * only a built or fixed name is reported.
 */
#include "tool/program_name.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "codepage/code_page.h"
#include "os/os.h"
#include "tool/shown_text.h"
#include "writer/dos_names.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

// What a program whose output has no DOS name opens itself by on DOS 2.
const std::string FallbackProgramName = "SELFX.EXE";

} // namespace

DosParts closest_dos_parts(const std::string& host_name)
{
    DosParts parts;
    // A name that code page 437 cannot hold becomes empty here, so both parts come out empty.
    const std::string dos = codepage::dos_upper(codepage::utf8_to_cp437(host_name).value_or(""));
    const size_t dot = dos.rfind('.');
    for (size_t i = 0; i < dos.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(dos[i]);
        const bool in_extension = dot != std::string::npos && i > dot;
        std::string& part = in_extension ? parts.extension : parts.stem;
        // The last dot divides the parts and other dots are dropped: "my.archive-1.tar.gz" gives
        // the stem MYARCHIV and the extension GZ.
        if ((std::isalnum(b) || b == '_' || b == '-') && part.size() < (in_extension ? 3u : 8u))
            part += static_cast<char>(b);
    }
    return parts;
}

std::string program_name(const std::string& out, bool stream, bool quiet, const std::string& asked)
{
    if (!asked.empty())
        return asked;
    const std::string base = stream ? "" : os::text_of(os::path_of(out).filename());
    const writer::DosName exact = writer::dos_name(base);
    if (!stream && exact.ok())
        return exact.name;
    const auto [stem, extension] = closest_dos_parts(base);
    // Each empty part gets its own default, so a stream, whose base is empty, ends up as
    // SELFX.EXE.
    std::string name = (stem.empty() ? std::string("SELFX") : stem) + "." + (extension.empty() ? "EXE" : extension);
    if (!writer::dos_name(name).ok())
        name = FallbackProgramName;
    if (!quiet)
        std::fprintf(stderr, "selfx make: %s: %s; on DOS 2 the program opens itself as %s\n", shown_text(out).c_str(),
                     stream ? "standard output has no file name" : ("'" + shown_text(base) + "' is not a DOS name").c_str(),
                     name.c_str());
    return name;
}

} // namespace tool
