// selfx test: every entry of each FILE decoded by the stub's own decoders and checked
// against its CRC, with nothing written, as unzip -t checks a zip file.
#include <cstdio>
#include <string>

#include "platform/host/entry_decoder.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/entry_verdict.h"
#include "tool/exit_status.h"
#include "tool/options.h"
#include "tool/reader_options.h"

namespace {

const char TestUsage[] =
    "usage: selfx test [options] FILE...\n"
    "\n"
    "Decodes every entry of each FILE (a self-extracting file or a bare archive) and\n"
    "checks it against its CRC-16, writing nothing: one line per entry and a summary\n"
    "per FILE on standard output, each problem also on standard error. The exit status\n"
    "is the worst of all the FILEs. Options may come anywhere; -- ends them.\n"
    "\n"
    "options:\n"
    "  -P, --password P     the password the files were made with\n"
    "  -O, --offset N       the archive starts at byte N of each FILE (decimal, or 0x\n"
    "                       hex)\n"
    "  -q, --quiet          only the summary of each FILE\n"
    "  -h, --help           this text\n"
    "\n";

const std::vector<options::Option> TestOptions = tool::reader_table({{"quiet", 'q', false}});

struct TestSettings {
    tool::ReaderOptions reader;
    bool quiet = false;
};

int test_file(const std::string& path, const TestSettings& o)
{
    const std::unique_ptr<tool::ArchiveFile> archive = tool::ArchiveFile::open(path, o.reader.offset, "test");
    if (!archive)
        return status::NoArchive;
    int worst = status::Ok;
    size_t files = 0, bad = 0;
    auto problem = [&](const std::string& what, const std::string& message, int s) {
        std::fprintf(stderr, "selfx test: %s: %s%s%s\n", path.c_str(), what.c_str(), what.empty() ? "" : ": ",
                     message.c_str());
        worst = status::worse(worst, s);
    };
    auto line = [&](const std::string& name, const std::string& result) {
        if (!o.quiet)
            std::printf("    testing: %-24s  %s\n", name.c_str(), result.c_str());
    };
    if (!o.quiet)
        std::printf("Archive: %s (%s)\n", path.c_str(), archive->where().c_str());
    reader::Walk walk = archive->walk();
    reader::WalkedEntry e;
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        if (step != reader::Step::Entry && step != reader::Step::EndOfArchive) {
            problem("", tool::walk_end_text(step, e), status::Damaged);
            if (e.DataOffset != 0) {
                ++files, ++bad;
                line(tool::entry_path(e), "truncated");
            }
            break;
        }
        if (e.SkippedBytes != 0)
            problem("", tool::skipped_text(e),
                    status::Damaged);
        if (step == reader::Step::EndOfArchive)
            break;
        if (!format::is_file_method(e.Header.Method))
            continue;
        ++files;
        const std::string name = tool::entry_path(e);
        if (!tool::is_supported(e.Header.Method)) {
            ++bad;
            line(name, "not supported");
            problem(name, tool::method_text(e.Header.Method) + " is not supported", status::Warning);
            continue;
        }
        const host::EntryOutcome outcome =
            host::decode_entry({archive->fd(), e.DataOffset, e.Header, o.reader.password}, -1);
        const tool::EntryVerdict verdict = tool::judge(outcome, e.Header, !o.reader.password.empty());
        if (verdict.status == status::Ok) {
            line(name, "OK");
            continue;
        }
        ++bad;
        line(name, verdict.problem);
        problem(name, verdict.problem, verdict.status);
    }
    if (bad == 0 && worst == status::Ok)
        std::printf("No errors in %s: %zu file%s tested.\n", path.c_str(), files, files == 1 ? "" : "s");
    else
        std::printf("Errors in %s: %zu of %zu file%s bad%s.\n", path.c_str(), bad, files, files == 1 ? "" : "s",
                    worst == status::Damaged ? ", the archive is damaged" : "");
    return worst;
}

} // namespace

int test_command(const Arguments& args)
{
    const tool::ReaderCommandLine line = tool::parse_reader("test", args, TestOptions, TestUsage);
    if (line.exit)
        return *line.exit;
    TestSettings o{line.reader, line.parsed.has("quiet")};
    const std::vector<std::string> files = line.parsed.arguments();
    if (files.empty())
        return options::usage_error("test", "usage: selfx test [options] FILE...", status::Usage);
    int worst = status::Ok;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0 && !o.quiet)
            std::putchar('\n');
        worst = status::worse(worst, test_file(files[i], o));
        std::fflush(stdout);
    }
    return worst;
}
