// selfx test: every entry of each FILE decoded by the stub's own decoders and checked
// against its CRC, with nothing written, as unzip -t checks a zip file.
#include <cstdio>
#include <optional>
#include <string>

#include "format/names.h"

#include "host/host.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/disk_name.h"
#include "tool/entry_verdict.h"
#include "tool/exit_status.h"
#include "tool/json_listing.h"
#include "tool/options.h"
#include "tool/reader_options.h"
#include "tool/shown_text.h"

namespace {

const char TestUsage[] =
    "usage: selfx test [options] FILE...\n"
    "\n"
    "Decodes every entry of each FILE (a self-extracting file or a bare archive) and\n"
    "checks it against its CRC-16, writing nothing: one line per entry and a summary\n"
    "per FILE on standard output, each problem also on standard error. Names that\n"
    "extract refuses (unsafe ones) are warnings. When no entry that holds data comes\n"
    "out right, with a password given, or with none from an archive whose headers are\n"
    "whole, the failures are a wrong or missing password's (status 82). A FILE with\n"
    "wildcards that names no file stands for the files it matches. The exit status\n"
    "is the worst of all the FILEs. Options may come anywhere; -- ends them.\n"
    "\n"
    "options:\n"
    "  -P, --password P     the password the files were made with\n"
    "  -O, --offset N       the archive starts at byte N of each FILE (decimal, or 0x\n"
    "                       hex)\n"
    "  -q, --quiet          only the summary of each FILE\n"
    "      --json           one JSON document instead, for programs: an array of an\n"
    "                       object per FILE, with where its archive was found and how,\n"
    "                       the damage met and the entries with their verdicts\n"
    "                       (selfx(1), JSON OUTPUT); the exit status is the same\n"
    "  -h, --help           this text\n"
    "\n";

const std::vector<options::Option> TestOptions = tool::reader_table({{"quiet", 'q', false}, {"json", 0, false}});

// test_command sets quiet whenever json is set, so the code that prints entry lines looks at quiet
// alone.
struct TestSettings {
    tool::ReaderOptions reader;
    bool quiet = false; // no line per entry (and no "Archive:" line)
    bool json = false;  // nor any text on standard output: the document is the caller's
};

// Tests one archive and returns the worst status met. Each entry's result goes to listing and,
// unless quiet, to a text line, while the counters gather what the closing summary needs. Data
// failures are held back until the walk ends, because it takes the entries together to show
// whether the password was at fault.
int test_file(const std::string& path, const TestSettings& o, tool::FileListing& listing)
{
    const std::unique_ptr<tool::ArchiveFile> archive =
        tool::ArchiveFile::open(path, o.reader.offset, "test", &listing.error);
    // open was handed listing.error for the reason; test_file itself prints nothing on this path.
    if (!archive)
        return status::NoArchive;
    listing.found_in(*archive);
    const std::string shown = tool::shown_text(path);
    int worst = status::Ok;
    size_t files = 0, bad = 0, refused = 0;
    // Standard output is flushed first so that the message lands after the entry lines already
    // printed when both streams share a terminal. An empty what, for a problem of the whole
    // archive, drops its colon. Passing status::Ok reports a problem without raising worst.
    auto problem = [&](const std::string& what, const std::string& message, int s) {
        std::fflush(stdout);
        std::fprintf(stderr, "selfx test: %s: %s%s%s\n", shown.c_str(), what.c_str(), what.empty() ? "" : ": ",
                     message.c_str());
        worst = status::worse(worst, s);
    };
    // The line lambda below records whatever e holds when it is called, so it must run before
    // next_entry fills e again. Its refused parameter is a flag and hides the counter of that
    // name.
    reader::WalkedEntry e;
    auto line = [&](const std::string& name, const std::string& result, format::Verdict verdict, bool refused) {
        listing.add(e, {refused, verdict, result});
        if (!o.quiet)
            std::printf("    testing: %-24s  %s\n", name.c_str(), result.c_str());
    };
    if (!o.quiet)
        std::printf("Archive: %s (%s)\n", shown.c_str(), archive->where().c_str());
    tool::PasswordEvidence evidence;
    // What damage cost, for the summary.
    uint64_t skipped = 0;
    size_t skips = 0;
    uint32_t first_skip = 0;
    size_t overruns = 0; // entries whose damaged size ran over the next header
    std::string cut_short;
    // Whether this subdirectory's name is one extract refuses, and it was said.
    bool subdirectory_refused = false, subdirectory_told = false;
    std::string subdirectory_why;
    reader::Walk walk = archive->walk();
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        if (step != reader::Step::Entry && step != reader::Step::EndOfArchive) {
            problem("", tool::walk_end_text(step, e), status::Damaged);
            listing.walk_end(step, e);
            // Set nowhere else, so a non-empty cut_short later means the walk stopped short of the
            // end marker. The offset named is the failed header's for Damaged and the file's size
            // otherwise.
            cut_short = (step == reader::Step::Damaged ? "no entry header from offset " : "the file ends at offset ") +
                        std::to_string(step == reader::Step::Damaged ? e.HeaderOffset : archive->size()) +
                        ", and whatever followed is lost";
            // A non-zero DataOffset means there is an entry to name: it counts as a file and as
            // bad, though it is not decoded.
            if (e.DataOffset != 0) {
                ++files, ++bad;
                line(tool::entry_path(e), "truncated", format::Verdict::Truncated,
                     !tool::refusal(e.Header.Name, false).empty() || (walk.Depth > 0 && subdirectory_refused));
            }
            break;
        }
        // Damage is taken in before the end-of-archive test below, so bytes skipped or an overrun
        // just ahead of the end marker still count.
        if (reader::damage_before(e))
            problem("", tool::skipped_text(e), status::Damaged);
        listing.damage_before(e);
        if (e.SkippedBytes != 0) {
            // The gap began SkippedBytes before the header that was found: a header at 500 after
            // 40 skipped bytes gives 460. Later gaps leave this alone, since the summary names an
            // offset only when there was a single gap.
            if (skips++ == 0)
                first_skip = e.HeaderOffset - e.SkippedBytes;
            skipped += e.SkippedBytes;
        }
        overruns += e.OverrunBytes != 0;
        if (step == reader::Step::EndOfArchive)
            break;
        // The verdict is made at depth 1 alone. A deeper subdirectory leaves it standing, so its
        // files share the fate of the one around them. Clearing subdirectory_told gives the next
        // one at depth 1 its own warning.
        if (e.Header.Method == format::method::Subdirectory && walk.Depth == 1) {
            subdirectory_why = tool::refusal(e.Header.Name, true);
            subdirectory_refused = !subdirectory_why.empty();
            subdirectory_told = false;
        }
        if (e.Header.Method == format::method::Subdirectory)
            listing.add(e, {subdirectory_refused});
        if (!format::is_file_method(e.Header.Method))
            continue;
        ++files;
        const std::string name = tool::entry_path(e);
        // Names extract refuses: the entry's own, or its subdirectory's (said once).
        const bool in_refused = walk.Depth > 0 && subdirectory_refused;
        const std::string name_why = tool::refusal(e.Header.Name, false);
        const bool name_refused = in_refused || !name_why.empty();
        // Leaves before the decoder, the password evidence and the refused count: an unsupported
        // method makes the entry bad but raises only a warning.
        if (!tool::is_supported(e.Header.Method)) {
            ++bad;
            line(name, "not supported", format::Verdict::NotSupported, name_refused);
            problem(name, tool::method_text(e.Header.Method) + " is not supported", status::Warning);
            continue;
        }
        // Inside a refused subdirectory the first file of a supported method triggers the one
        // warning. A file's own refused name goes unmentioned there, though the refused counter
        // still takes it in.
        if (in_refused && !subdirectory_told) {
            problem(tool::subdirectory_text(e.Subdirectory), subdirectory_why + "; extract refuses it with its files",
                    status::Warning);
            subdirectory_told = true;
        } else if (!in_refused && name_refused) {
            problem(name, name_why + "; extract refuses it", status::Warning);
        }
        refused += name_refused;
        const host::EntryOutcome outcome =
            host::decode_entry(
                {archive->fd(), e.DataOffset, e.Header, o.reader.password, archive->bytes(), archive->size()}, -1);
        const tool::EntryVerdict verdict = tool::judge(outcome, e.Header, !o.reader.password.empty());
        evidence.note(verdict, e.Header);
        if (verdict.status == status::Ok) {
            // A refused name does not make a correctly decoded entry bad. When both the
            // subdirectory and the entry's own name are refused, the text names the subdirectory.
            line(name,
                 !name_refused ? "OK" : in_refused ? "OK, but extract refuses its subdirectory"
                                                   : "OK, but extract refuses its name",
                 verdict.verdict, name_refused);
            continue;
        }
        ++bad;
        line(name, verdict.problem, verdict.verdict, name_refused);
        // A failure of the data counts once the archive shows whether it is a password's.
        problem(name, verdict.problem, verdict.data_failed ? status::Ok : verdict.status);
    }
    const bool damaged = skips != 0 || overruns != 0 || !cut_short.empty();
    // The loop reported data failures with status::Ok, so their real status comes from here.
    // settle is told whether a password was given and whether the archive was whole, because
    // without a password the failures in a damaged archive may come from the damage.
    const tool::PasswordEvidence::Settled settled = evidence.settle(!o.reader.password.empty(), !damaged);
    if (!settled.problem.empty())
        problem("", settled.problem, settled.status);
    worst = status::worse(worst, settled.status);
    listing.password_problem = settled.problem;
    // JSON mode leaves here, after password_problem is stored and before any summary text, so
    // standard output is left to the document.
    if (o.json)
        return worst;

    // worst is tested as well because skipped bytes or an overrun can leave both bad and refused
    // at 0. An undamaged archive without files passes and reads "0 files tested".
    if (bad == 0 && refused == 0 && worst == status::Ok) {
        std::printf("No errors in %s: %zu file%s tested.\n", shown.c_str(), files, files == 1 ? "" : "s");
        return worst;
    }
    // Five files with two failures and one refused name give "2 of 5 files bad, 1 refused by
    // name".
    std::string summary = std::to_string(bad) + " of " + std::to_string(files) + (files == 1 ? " file" : " files") +
                          " bad";
    if (refused != 0)
        summary += ", " + std::to_string(refused) + " refused by name";
    if (!settled.problem.empty())
        summary += o.reader.password.empty() ? "; the entries look enciphered" : "; a wrong password";
    // Up to three kinds of loss are joined here; the later two add a semicolon only when lost
    // already holds text.
    if (damaged) {
        std::string lost;
        if (skips != 0)
            lost = std::to_string(skipped) + " bytes passed over " +
                   (skips == 1 ? "at offset " + std::to_string(first_skip)
                               : "in " + std::to_string(skips) + " places") +
                   ", with any entries they held";
        if (overruns != 0)
            lost += (lost.empty() ? "" : "; ") +
                    (overruns == 1 ? std::string("the size of one entry ran") : std::to_string(overruns) + " entries' sizes ran") +
                    " over the entries behind";
        if (!cut_short.empty())
            lost += (lost.empty() ? "" : "; ") + cut_short;
        summary += "; the archive is damaged: " + lost;
    }
    std::printf("Errors in %s: %s.\n", shown.c_str(), summary.c_str());
    return worst;
}

} // namespace

// Runs test_file over the files the arguments stand for and returns the worst status; a failing
// file does not stop the ones after it.
int test_command(const Arguments& args)
{
    const tool::ReaderCommandLine line = tool::parse_reader("test", args, TestOptions, TestUsage);
    if (line.exit)
        return *line.exit;
    const bool json = line.parsed.has("json");
    TestSettings o{line.reader, line.parsed.has("quiet") || json, json};
    const std::vector<std::string> files = line.parsed.arguments();
    if (files.empty())
        return options::usage_error("test", "usage: selfx test [options] FILE...", status::Usage);
    // Stays empty in text mode; each FileListing then gets a null document, so test_file fills its
    // listing the same way in both modes.
    std::optional<tool::JsonListing> document;
    if (json)
        document.emplace(true);
    int worst = status::Ok;
    bool first = true;
    for (const std::string& given : files)
        for (const std::string& file : tool::archive_names(given)) {
            if (!first && !o.quiet)
                std::putchar('\n');
            first = false;
            // A listing serves one file and is finished with that file's own status, not the
            // running worst. The document is finished after the loops, once the last listing is
            // done.
            tool::FileListing listing(document ? &*document : nullptr, file);
            const int s = test_file(file, o, listing);
            worst = status::worse(worst, s);
            listing.finish(s);
            std::fflush(stdout);
        }
    if (document)
        document->finish();
    return worst;
}
