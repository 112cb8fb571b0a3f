// Subdirectory entries: the directory is made under the output path and the entries
// that follow land in it, up to the end-of-subdirectory entry. Only one PathEnd is
// saved, so the stub remembers one level.
#include "extract/output_path.h"

#include "archive/entry_header.h"
#include "extract/entries.h"
#include "platform/console.h"
#include "platform/dos_services.h"
#include "run/run_context.h"

namespace extract {

PathState Path;

namespace {

using header::Headers;
namespace method = format::method;

uint8_t name_length(const uint8_t* name)
{
    uint8_t n = 0;
    while (n < format::NameBytes && name[n] != 0)
        ++n;
    return n;
}

// Passes over a refused subdirectory's entries, nested ones included, up to its end.
void skip_subdirectory()
{
    uint16_t depth = 1;
    while (depth != 0) {
        const uint8_t m = next_entry();
        if (m == method::Subdirectory)
            ++depth;
        else if (m == method::EndOfSubdirectory)
            --depth;
        else
            header::skip_to_next_entry();
    }
}

void make_subdirectory()
{
    uint8_t* path = Path.OutputPath;
    if (!(Run.RunFlags & (flag::Test | flag::Pipe)) && path[0] != 0)
        dos::make_directory(reinterpret_cast<const char*>(path));
    path[Path.PathEnd - 1] = '\\';
    path[Path.PathEnd] = 0;
    path[Path.PathEnd + 1] = console::EndMark;
}

} // namespace

void enter_subdirectory()
{
    console::print_message(text::ProcessingSubdirectory);
    const uint8_t* name = Headers.Entry.Name;
    const uint8_t length = name_length(name);
    // Room for the name, its backslash, and an entry name with its NUL behind them.
    const bool fits = Path.PathEnd + length + 1 + format::NameBytes + 1 <= OutputPathBytes;
    if (!fits || is_unsafe_name(name)) {
        dos::write_file(dos::StdOut, name, length);
        console::print_message(fits ? text::UnsafeName : text::PathTooLong);
        console::beep();
        count_error();
        skip_subdirectory();
        return;
    }
    Path.SavedPathEnd = Path.PathEnd;
    uint8_t* at = Path.OutputPath + Path.PathEnd;
    for (uint8_t i = 0; i < length; ++i)
        at[i] = name[i];
    at[length] = 0;
    Path.PathEnd = static_cast<uint8_t>(Path.PathEnd + length + 1);
    make_subdirectory();
    console::print_message(Path.OutputPath);
}

void leave_subdirectory()
{
    console::print_message(text::EndOfSubdirectory);
    Path.PathEnd = Path.SavedPathEnd;
}

} // namespace extract
