#include "tool/program_name.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "codepage/code_page.h"
#include "tool/shown_text.h"
#include "writer/dos_names.h"

namespace fs = std::filesystem;

namespace tool {

namespace {

// What a program whose output has no DOS name opens itself by on DOS 2.
const std::string FallbackProgramName = "SELFX.EXE";

} // namespace

std::string program_name(const std::string& out, bool stream, bool quiet)
{
    const std::string base = stream ? "" : fs::path(out).filename().string();
    const writer::DosName exact = writer::dos_name(base);
    if (!stream && exact.ok())
        return exact.name;
    std::string stem, extension;
    const std::string dos = codepage::dos_upper(codepage::utf8_to_cp437(base).value_or(""));
    const size_t dot = dos.rfind('.');
    for (size_t i = 0; i < dos.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(dos[i]);
        std::string& part = (dot != std::string::npos && i > dot) ? extension : stem;
        if ((std::isalnum(b) || b == '_' || b == '-') && part.size() < (&part == &stem ? 8u : 3u))
            part += static_cast<char>(b);
    }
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
