// selfx make: files and folders into a self-extracting file (or a bare archive).
// Everything is read and checked before anything is coded, and the output's place is
// taken (output_file.h) before the coding starts, so a failure never leaves a partial
// file under the output's name and an output that cannot be written fails at once.
// The command line is make_options', the walk of the inputs make_tree's, the coding
// make_archive's.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tool/commands.h"
#include "tool/entry_text.h"
#include "tool/make_archive.h"
#include "tool/make_failure.h"
#include "tool/make_options.h"
#include "tool/make_spill.h"
#include "tool/make_tree.h"
#include "tool/output_file.h"
#include "tool/shown_text.h"

namespace {

using namespace tool::make;

void tell(const std::string& message) { std::fprintf(stderr, "selfx make: %s\n", tool::shown_text(message).c_str()); }

int make(const Arguments& args)
{
    Options o;
    if (const std::optional<int> exit = read_command_line(args, o))
        return *exit;
    if (o.from) {
        o.from_options.quiet = o.quiet;
        o.from_options.program_name = o.program_name;
        return make_from(o.out, *o.from, o.from_options);
    }
    try {
        take_source_date_epoch(o);
        tool::OutputFile output(o.out);
        const std::vector<Item> items = collect(o, {output.target(), output.temp()});
        Totals totals;
        // A stream gets nothing from a make that fails, so its bytes are held until the
        // end; a file's go to its temporary file as they are made.
        const char* tmpdir = std::getenv("TMPDIR");
        const std::string temp = output.temp();
        const std::string spill = !temp.empty() ? temp.substr(0, temp.rfind('/'))
                                  : tmpdir && *tmpdir ? tmpdir
                                                      : "/tmp";
        Spill held(spill);
        const WritePieces write = [&](std::vector<writer::Bytes> pieces) {
            std::vector<tool::OutputFile::Piece> views;
            for (const writer::Bytes& p : pieces) {
                if (output.is_stream())
                    held.write(p.data(), p.size());
                else
                    views.push_back({p.data(), p.size()});
            }
            output.append(views);
        };
        // A stream's header is written again where its bytes are held.
        const RewriteBytes rewrite = [&](uint64_t at, const writer::Bytes& bytes) {
            if (output.is_stream())
                held.rewrite(at, bytes);
            else
                output.rewrite(at, bytes);
        };
        build(o, items, output.is_stream() && output.target().empty(), totals, write, rewrite);
        held.replay([&](const uint8_t* data, size_t size) { output.append({{data, size}}); });
        output.finish();
        if (!o.quiet)
            std::fprintf(stderr, "%s: %zu file%s, %llu -> %llu bytes (%s)%s\n", tool::shown_text(o.out).c_str(),
                         totals.files, totals.files == 1 ? "" : "s", static_cast<unsigned long long>(totals.original),
                         static_cast<unsigned long long>(totals.coded),
                         tool::ratio_text(totals.coded, totals.original).c_str(),
                         o.archive_only ? ", bare archive" : "");
    } catch (const Failure& f) {
        tell(f.message);
        for (const std::string& more : f.more)
            tell(more);
        return 1;
    } catch (const tool::OutputError& e) {
        tell(e.what());
        return 1;
    }
    return 0;
}

} // namespace

// Memory that runs out where no file is being coded: the output's temporary file is
// gone by the time it is told.
int make_command(const Arguments& args)
{
    try {
        return make(args);
    } catch (const std::bad_alloc&) {
        std::fputs("selfx make: not enough memory\n", stderr);
        return 1;
    }
}
