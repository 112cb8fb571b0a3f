// selfx list: the entries of self-extracting files or bare archives, as a table, or
// (--names) one path per line for scripts.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "codepage/text_width.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/entry_text.h"
#include "tool/exit_status.h"
#include "tool/json_listing.h"
#include "tool/options.h"
#include "tool/reader_options.h"
#include "tool/shown_text.h"

namespace {

const char ListUsage[] =
    "usage: selfx list [options] FILE...\n"
    "\n"
    "Shows the entries of each FILE, a self-extracting file (made by selfx or another\n"
    "program of the format) or a bare archive: name, method, coded and original sizes,\n"
    "the share saved by coding (as unzip -v gives it), date, time and CRC-16. The\n"
    "files of a subdirectory are indented below its name. A first line tells where in\n"
    "FILE the archive was found and how: bare, behind a selfx stub, behind a stub with a\n"
    "7,684-byte image, at the end of the load module the MZ header declares, or by a\n"
    "scan for the first place a whole entry can be read; and, where another of those\n"
    "places holds entries too, why this one won. Options may come anywhere; -- ends\n"
    "them.\n"
    "\n"
    "options:\n"
    "  -1, --names          one line per entry instead: NAME, SUB/ and SUB/NAME, in\n"
    "                       UTF-8 (as zipinfo -1 and ls -1 give names); with several\n"
    "                       FILEs, each FILE's names after a line FILE:, as ls -1 has it\n"
    "      --json           one JSON document instead, for programs: an array of an\n"
    "                       object per FILE, with where its archive was found and how,\n"
    "                       the damage met and the entries (selfx(1), JSON OUTPUT)\n"
    "  -O, --offset N       the archive starts at byte N of each FILE (decimal, or 0x\n"
    "                       hex)\n"
    "  -P, --password P     taken, as extract and test take it; a listing needs none\n"
    "  -h, --help           this text\n"
    "\n"
    "The entries before any damage are shown.\n";

// The 0 stands where a short letter would, so --json has only its long form.
const std::vector<options::Option> ListOptions = tool::reader_table({{"names", '1', false}, {"json", 0, false}});

enum class Form { Table, Names, Json };

// The share of the original that coding saved, as unzip and zip show it; below 0
// when the coded data is larger.
std::string saved_text(uint64_t coded, uint64_t original)
{
    // An empty file has no share to give, and the division below would be by zero.
    if (original == 0)
        return "-";
    const double saved = 100.0 - 100.0 * static_cast<double>(coded) / static_cast<double>(original);
    // The cast drops the fraction, so half is added away from zero first to round: 333 of 1000
    // saves 66.7, which becomes 67.2 and "67%"; 1100 of 1000 gives -10, then -10.5 and "-10%".
    return std::to_string(static_cast<long long>(saved < 0 ? saved - 0.5 : saved + 0.5)) + "%";
}

// The dashes match the widths in the heading and in row's formats, so these change together. It
// ends its own line, which is why the formats that print it add no line end.
const char Rule[] = "--------------  -------------  ----------  ----------  -----  ----------  --------  ----\n";

// Walks one archive and gives each entry to the listing and to the text form chosen. Returns
// NoArchive when none could be opened, Damaged when any problem was told on the way, else Ok. The
// caller still has to finish the listing in each of these cases.
int list_file(const std::string& path, const tool::ReaderOptions& o, Form form, tool::FileListing& listing)
{
    const std::unique_ptr<tool::ArchiveFile> archive = tool::ArchiveFile::open(path, o.offset, "list", &listing.error);
    if (!archive)
        return status::NoArchive;
    listing.found_in(*archive);
    int result = status::Ok;
    // Standard output is flushed first, so the message lands after the rows that were printed
    // before it when both streams go to one place. It only records the status; whether the walk
    // goes on is for the loop to decide.
    auto problem = [&](const std::string& message) {
        std::fflush(stdout);
        std::fprintf(stderr, "selfx list: %s: %s\n", tool::shown_text(path).c_str(), message.c_str());
        result = status::Damaged;
    };
    if (form == Form::Table) {
        char why[160];
        reader::preference_text(archive->location(), why, sizeof why);
        std::printf("%s: archive %s%s%s\n\n", tool::shown_text(path).c_str(), archive->where().c_str(), why[0] ? "; " : "",
                    why);
        std::printf("Name            Method             Coded    Original  Saved  Date        Time      CRC\n%s", Rule);
    }
    uint64_t coded = 0, original = 0;
    size_t files = 0;
    reader::Walk walk = archive->walk();
    reader::WalkedEntry e;
    // Prints a table line and, for files only, adds to the totals: a subdirectory's row returns
    // before the sums and leaves its size and CRC columns blank.
    auto row = [&](const format::EntryHeader& h, int depth) {
        // The indent is taken off the name's width, 2 blanks and 12 columns inside a subdirectory
        // against 14 outside, so the later columns stay in line.
        const std::string indent(2 * static_cast<size_t>(depth), ' ');
        const std::string name = tool::shown_name(h.Name);
        if (h.Method == format::method::Subdirectory) {
            std::printf("%s%s  %-13s  %10s  %10s  %5s  %s  %s\n", indent.c_str(),
                        codepage::text::padded(name + "/", 14 - indent.size()).c_str(), tool::method_name(h.Method).c_str(), "", "", "",
                        tool::date_text(h.Date).c_str(), tool::time_text(h.Time).c_str());
            return;
        }
        std::printf("%s%s  %-13s  %10u  %10u  %5s  %s  %s  %04X\n", indent.c_str(),
                    codepage::text::padded(name, 14 - indent.size()).c_str(), tool::method_name(h.Method).c_str(), h.CompressedSize, h.UncompressedSize,
                    saved_text(h.CompressedSize, h.UncompressedSize).c_str(), tool::date_text(h.Date).c_str(),
                    tool::time_text(h.Time).c_str(), h.Crc);
        ++files;
        coded += h.CompressedSize;
        original += h.UncompressedSize;
    };
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        // Asked before the step is looked at, since bytes can have been passed over ahead of the
        // end marker as well as ahead of an entry. Such damage does not end the walk.
        if (reader::damage_before(e))
            problem(tool::skipped_text(e));
        listing.damage_before(e);
        if (step == reader::Step::EndOfArchive)
            break;
        // A truncated entry with a data offset has a whole header, so its name and sizes can still
        // be shown. Any other step that is not an entry leaves nothing to show, and the walk ends
        // there.
        const bool cut = step == reader::Step::Truncated && e.DataOffset != 0;
        if (step != reader::Step::Entry && !cut) {
            problem(tool::walk_end_text(step, e));
            listing.walk_end(step, e);
            break;
        }
        const uint8_t m = e.Header.Method;
        // This entry only marks where a subdirectory ends. It gets no row, but damage ahead of it
        // has been told by now.
        if (m == format::method::EndOfSubdirectory)
            continue;
        const bool inside = e.Subdirectory[0] != 0;
        listing.add(e);
        if (form == Form::Names)
            std::printf("%s%s\n", tool::entry_path(e).c_str(), m == format::method::Subdirectory ? "/" : "");
        else if (form == Form::Table)
            row(e.Header, inside ? 1 : 0);
        // Told after the entry's own row, so the cut file is listed and counted in the totals with
        // the sizes its header declares.
        if (cut) {
            problem(tool::walk_end_text(step, e));
            listing.walk_end(step, e);
            break;
        }
    }
    // Reached after damage too, so the totals cover the entries shown up to that point.
    if (form == Form::Table)
        std::printf("%s%-14s  %-13s  %10llu  %10llu  %5s\n", Rule, (std::to_string(files) + (files == 1 ? " file" : " files")).c_str(),
                    "", static_cast<unsigned long long>(coded), static_cast<unsigned long long>(original),
                    saved_text(coded, original).c_str());
    return result;
}

} // namespace

int list_command(const Arguments& args)
{
    const tool::ReaderCommandLine line = tool::parse_reader("list", args, ListOptions, ListUsage);
    // A value here means that parsing has already settled the run's status, and no file is to be
    // opened.
    if (line.exit)
        return *line.exit;
    const tool::ReaderOptions& o = line.reader;
    const Form form = line.parsed.has("json") ? Form::Json : line.parsed.has("names") ? Form::Names : Form::Table;
    if (form == Form::Json && line.parsed.has("names"))
        return options::usage_error("list", "--json and --names are two forms of output: give one", status::Usage);
    const std::vector<std::string> files = line.parsed.arguments();
    if (files.empty())
        return options::usage_error("list", "usage: selfx list [options] FILE...", status::Usage);
    // One argument may stand for several archives. All are expanded before the first is listed,
    // because the Names form needs the full count to decide on headings.
    std::vector<std::string> archives;
    for (const std::string& given : files)
        for (const std::string& file : tool::archive_names(given))
            archives.push_back(file);
    // Stays empty in the text forms, and the FileListings then get a null document. The false
    // leaves test's members out of the entries.
    std::optional<tool::JsonListing> json;
    if (form == Form::Json)
        json.emplace(false);
    int worst = status::Ok;
    for (size_t i = 0; i < archives.size(); ++i) {
        // A blank line parts the files in the text forms; in JSON the writer does its own spacing,
        // and a stray line would come between its pieces.
        if (i > 0 && !json)
            std::putchar('\n');
        if (form == Form::Names && archives.size() > 1)
            std::printf("%s:\n", tool::shown_text(archives[i]).c_str());
        tool::FileListing listing(json ? &*json : nullptr, archives[i]);
        const int s = list_file(archives[i], o, form, listing);
        // A bad file does not stop the ones after it; the run's status is the worst of them all.
        worst = status::worse(worst, s);
        // Called whatever the status, so a FILE that could not be opened also gets a complete
        // object with its error.
        listing.finish(s);
        std::fflush(stdout);
    }
    // Has to come after the last listing is finished, as it closes the array around their objects.
    if (json)
        json->finish();
    return worst;
}
