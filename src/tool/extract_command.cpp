// selfx extract: the files of any self-extracting file or bare archive, in the ways of
// unzip and tar, decoded by the stub's own decoders. Names from the archive never
// reach outside DIR: each file is written with no name, or under a temporary one beside
// its own (tool/new_file.h), by descriptors relative to DIR that follow no symbolic
// link, and put in place whole.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "codepage/code_page.h"
#include "format/date_time.h"
#include "format/names.h"
#include "host/host.h"
#include "os/os.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/disk_name.h"
#include "tool/entry_verdict.h"
#include "tool/exit_status.h"
#include "tool/name_selection.h"
#include "tool/options.h"
#include "tool/new_file.h"
#include "tool/reader_options.h"
#include "tool/shown_text.h"

namespace {

// A hex escape in a string takes in every hex digit that follows it, so the character after \x89
// or \x84 must not be one; here a space and a bracket end them.
const char ExtractUsage[] =
    "usage: selfx extract [options] FILE [NAME...] [-x NAME...]\n"
    "\n"
    "Extracts the files of FILE: a self-extracting file made by selfx or by another\n"
    "program of the format, or a bare archive. With NAMEs, only the entries that match\n"
    "one; -x leaves out the entries that match the NAMEs after it. A NAME is a DOS\n"
    "filespec, * and ? matching as DOS matches them, in either case, but for a lone *,\n"
    "which takes every name as in unzip (*. takes the names with no extension);\n"
    "SUB/NAME matches inside a subdirectory. A FILE with wildcards that names no file\n"
    "stands for the files it matches, as in unzip. Names come out in UTF-8, a\n"
    "subdirectory entry becomes a folder, and each file and folder gets the date and\n"
    "time stored with it. Options may come anywhere; -- ends them.\n"
    "\n"
    "options:\n"
    "  -d, --directory DIR  extract into DIR (made if missing), not the current folder\n"
    "  -o, --overwrite      overwrite existing files without asking\n"
    "  -n, --no-clobber     never overwrite an existing file\n"
    "                       (without either, ask on a terminal: y, n, A for all, N for\n"
    "                       none; with no terminal, keep the file and say so)\n"
    "  -p, --stdout         write the decoded bytes of the entries to standard output,\n"
    "                       and nothing else; messages go to standard error\n"
    "  -j, --junk-paths     put every file into DIR itself, ignoring subdirectories\n"
    "  -L, --lowercase      lower-case names on the way out (the capitals of code page\n"
    "                       437 too, such as \xC3\x89 and \xC3\x84)\n"
    "  -q, --quiet          no line per file\n"
    "  -P, --password P     the password the files were made with\n"
    "  -O, --offset N       the archive starts at byte N of FILE (decimal, or 0x hex)\n"
    "  -x, --exclude NAME...\n"
    "                       leave out the entries that match the NAMEs after it;\n"
    "                       -xNAME or --exclude=NAME leaves out that one NAME\n"
    "  -h, --help           this text\n"
    "\n"
    "Names from the archive that could leave DIR or name a DOS device (with \\ / or :,\n"
    "empty, . or .., CON, NUL, COM1 and the like) are refused, and no file is written\n"
    "through a symbolic link. A file whose data fails its CRC is kept, as unzip keeps\n"
    "it, and reported; a file whose decoding stops on damaged data is not left behind,\n"
    "nor is a partial file when a signal ends the run. When no entry that holds data\n"
    "comes out right, with a password given, or with none from an archive whose headers\n"
    "are whole, the failures are a wrong or missing password's (status 82).\n"
    "\n";

// --password and --offset are not in this list; extract_command gets their values through
// line.reader.
const std::vector<options::Option> ExtractOptions = tool::reader_table({
    {"directory", 'd', true},  {"overwrite", 'o', false}, {"no-clobber", 'n', false},
    {"stdout", 'p', false},    {"junk-paths", 'j', false}, {"lowercase", 'L', false},
    {"quiet", 'q', false},     {"exclude", 'x', false, true},
});

enum class Overwrite { Ask, Always, Never };

// The settings for the whole command, shared by every archive it opens. Extraction holds them by
// const reference, so what changes during a run, such as the answer A or N, is kept in Extraction
// instead.
struct Options {
    tool::ReaderOptions reader;
    std::string dir;
    Overwrite overwrite = Overwrite::Ask;
    bool pipe = false;
    bool junk = false;
    bool lower = false;
    bool quiet = false;
};

// The DOS stamp as a local time; false for a date DOS could not have stored.
bool stamp_time(uint16_t date, uint16_t time, std::time_t& out)
{
    const format::DateTime d = format::decode_date_time(date, time);
    // The fields are checked before the conversion, so a stamp with an impossible date, such as
    // month 0, sets no time and the file keeps the one it got when written.
    if (!format::is_valid(d))
        return false;
    out = os::local_moment(d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second);
    return out != static_cast<std::time_t>(-1);
}

// Extracts one archive. run() walks the entries in order and keeps the state of the current
// subdirectory between them: its date arrives with its own entry, its folder is opened by the
// first file that needs it, and its end closes it. Messages and statuses go through problem(),
// except the statuses of failed data, which wait in evidence_ until the walk is over. Both the
// options and the archive are held by reference and must outlive the object.
class Extraction {
public:
    Extraction(const Options& o, tool::ArchiveFile& archive) : o_(o), archive_(archive) {}
    // run() may return early with a subdirectory still open, as on a full disk; closing it here
    // still gives the folder its date. It goes before DIR, inside which it was opened.
    ~Extraction()
    {
        close_subdirectory();
        os::close_folder(dir_fd_);
    }

    int run(tool::NameSelection& names);

private:
    void problem(const std::string& what, const std::string& message, int s)
    {
        // stdout may be buffered while stderr is not, so flushing first keeps a message after the
        // "extracting" line it belongs to.
        std::fflush(stdout);
        std::fprintf(stderr, "selfx extract: %s: %s%s%s\n", tool::shown_text(archive_.path()).c_str(), what.c_str(),
                     what.empty() ? "" : ": ", message.c_str());
        // The status only ever gets worse. Passing status::Ok prints the message and leaves the
        // exit status as it was, which is how notes and failures still to be settled are reported.
        status_ = status::worse(status_, s);
    }
    // The path as messages show it: control bytes, which a name may hold, as codes.
    std::string shown_path(const std::string& relative) const
    {
        const std::string shown = tool::shown_text(relative);
        const std::string dir = tool::shown_text(o_.dir);
        // A separator is added only when DIR lacks one, so "out" and "out/" both give "out/A.TXT";
        // for the current folder the relative path stands alone.
        return dir.empty() || dir == "." ? shown : dir + (dir.back() == '/' ? "" : "/") + shown;
    }
    bool open_dir();
    // The folder gets its entry's date once the files inside are written, as unzip
    // gives it.
    void close_subdirectory()
    {
        // The time is set through the open descriptor, so it must come before the close. Writing a
        // file into the folder later would change its time again, which is why this waits for the
        // end of the subdirectory.
        std::time_t when;
        if (sub_fd_ >= 0 && stamp_time(sub_date_, sub_time_, when))
            os::set_folder_time(sub_fd_, when);
        os::close_folder(sub_fd_);
        sub_fd_ = -1;
        // Back to None, so that the next subdirectory is checked and opened afresh, even after one
        // that was refused.
        sub_state_ = SubState::None;
    }
    os::Folder folder_for(const reader::WalkedEntry& e, bool inside, std::string& relative);
    // exists: the name is taken (by a file, a link or anything else).
    bool may_write(os::Folder folder, const std::string& name, const std::string& shown, bool& exists);
    void extract_file(const reader::WalkedEntry& e, bool inside);
    void pipe_file(const reader::WalkedEntry& e);
    host::EntrySource source(const reader::WalkedEntry& e) const
    {
        return {archive_.fd(), e.DataOffset, e.Header, o_.reader.password, archive_.bytes(), archive_.size()};
    }

    const Options& o_;
    tool::ArchiveFile& archive_;
    int status_ = status::Ok;
    os::Folder dir_fd_ = -1;
    // None until a file needs the folder; then Open, or Refused, which makes later files of the
    // same subdirectory be passed over without repeating the message.
    enum class SubState { None, Open, Refused } sub_state_ = SubState::None;
    os::Folder sub_fd_ = -1;
    std::string sub_name_;
    // Taken from the outermost subdirectory's entry and used when its folder is closed.
    uint16_t sub_date_ = 0, sub_time_ = 0;
    // Collects the verdicts of all decoded entries; run() settles them after the walk.
    tool::PasswordEvidence evidence_;
    bool stopped_ = false;
    // Starts as the option given and may change with an answer at the prompt. It belongs to this
    // object, so an answer of A or N holds for the rest of this archive and not for the next one.
    Overwrite overwrite_ = Overwrite::Ask;
};

bool Extraction::open_dir()
{
    // Each prefix that ends at a separator is made in turn: "a/b/c" makes "a", "a/b", then
    // "a/b/c". Starting at 1 avoids an empty prefix for an absolute path. A folder that exists
    // already is no error.
    const std::string dir = o_.dir.empty() ? "." : o_.dir;
    // The folder the user named, made with its parents as mkdir -p makes them.
    for (size_t at = 1; at <= dir.size(); ++at)
        if (at == dir.size() || std::strchr(os::PathSeparators, dir[at]))
            if (!os::make_folder(dir.substr(0, at)) && errno != EEXIST) {
                problem(dir, std::string("cannot be made: ") + std::strerror(errno), status::Warning);
                return false;
            }
    dir_fd_ = os::open_folder(dir);
    if (dir_fd_ < 0) {
        problem(dir, std::string("cannot be opened: ") + std::strerror(errno), status::Warning);
        return false;
    }
    return true;
}

// The folder a file entry goes into, made on first use: DIR, or its subdirectory
// there. -1 when the subdirectory is refused (said once). `inside`: the entry lies in a
// subdirectory, whose name may be empty.
os::Folder Extraction::folder_for(const reader::WalkedEntry& e, bool inside, std::string& relative)
{
    const std::string name = tool::disk_name(e.Header.Name, o_.lower);
    // With -j the subdirectory is never looked at, so its name can neither be refused nor cause a
    // folder to be made.
    if (o_.junk || !inside) {
        relative = name;
        return dir_fd_;
    }
    // Set for every file, not just the first, because relative needs it even when the folder is
    // open already.
    sub_name_ = tool::disk_name(e.Subdirectory, o_.lower);
    relative = sub_name_ + "/" + name;
    if (sub_state_ == SubState::Open)
        return sub_fd_;
    if (sub_state_ == SubState::Refused)
        return -1;
    // Set before the checks, so that each early return below leaves the subdirectory refused; only
    // the last step changes it to Open.
    sub_state_ = SubState::Refused;
    const std::string shown = shown_path(sub_name_) + "/";
    // The name is checked as the archive stores it, before any folder is made from it.
    if (const std::string why = tool::refusal(e.Subdirectory, true); !why.empty()) {
        problem(tool::subdirectory_text(e.Subdirectory), why + "; refused with its files", status::Warning);
        return -1;
    }
    // An existing folder is accepted, and made then stays false, so that "creating" is printed
    // only for a new one.
    const bool made = os::make_folder_at(dir_fd_, sub_name_);
    if (!made && errno != EEXIST) {
        problem(shown, std::string("cannot be made: ") + std::strerror(errno), status::Warning);
        return -1;
    }
    sub_fd_ = os::open_folder_at(dir_fd_, sub_name_);
    if (sub_fd_ < 0) {
        // errno is saved first, since status_at may overwrite it while finding out whether a link
        // was the reason.
        const int why = errno;
        const bool link = os::status_at(dir_fd_, sub_name_).kind == os::Kind::Link;
        problem(shown, link ? "is a symbolic link, which is not followed; its files are skipped"
                            : std::string("cannot be opened: ") + std::strerror(why) + "; its files are skipped",
                status::Warning);
        return -1;
    }
    sub_state_ = SubState::Open;
    if (made && !o_.quiet)
        std::printf("   creating: %s\n", shown.c_str());
    return sub_fd_;
}

// Whether the file may be written, asking when it exists and the options leave it open.
bool Extraction::may_write(os::Folder folder, const std::string& name, const std::string& shown, bool& exists)
{
    // Anything at all under the name, even a link, counts as existing; the caller hands this on to
    // NewFile as replacing.
    const os::Kind kind = os::status_at(folder, name).kind;
    exists = kind != os::Kind::Missing;
    if (!exists)
        return true;
    // Comes before the overwrite options, so not even -o replaces a folder with a file.
    if (kind == os::Kind::Folder) {
        problem(shown, "is a folder; not replaced", status::Warning);
        return false;
    }
    if (overwrite_ == Overwrite::Always)
        return true;
    if (overwrite_ == Overwrite::Never)
        return false; // as -n, or the answer N, asked

    // Asking needs someone to answer: when descriptor 0 is no terminal the file is kept, and the
    // message adds a warning, unlike the silent -n.
    if (!os::is_terminal(0)) {
        problem(shown, "exists; not overwritten (-o overwrites, -n keeps files without a word)", status::Warning);
        return false;
    }
    for (;;) {
        std::fflush(stdout);
        std::fprintf(stderr, "replace %s? [y]es, [n]o, [A]ll, [N]one: ", shown.c_str());
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) {
            // As unzip takes it: no answer keeps this file and every later one.
            std::fputc('\n', stderr);
            problem(shown, "the input ended at the question: taken as [N]one, so no file is overwritten",
                    status::Warning);
            // Later files that exist are then kept by the Never test above, without another
            // question or message.
            overwrite_ = Overwrite::Never;
            return false;
        }
        // Only the first character counts. Case matters for n and N, which keep this file or every
        // existing one, while y and Y mean the same; A has no lower-case form. Anything else, an
        // empty line included, asks again.
        switch (line[0]) {
        case 'y': case 'Y': return true;
        case 'n': return false;
        case 'A': overwrite_ = Overwrite::Always; return true;
        case 'N': overwrite_ = Overwrite::Never; return false;
        default: std::fputs("answer y, n, A or N\n", stderr);
        }
    }
}

void Extraction::extract_file(const reader::WalkedEntry& e, bool inside)
{
    std::string relative;
    const os::Folder folder = folder_for(e, inside, relative);
    // folder_for has already given the reason, once for the whole subdirectory.
    if (folder < 0)
        return;
    const std::string shown = shown_path(relative);
    // Checked on the stored name and before disk_name's result is used to look up or create
    // anything.
    if (const std::string why = tool::refusal(e.Header.Name, false); !why.empty()) {
        problem(tool::entry_path(e), why + "; refused", status::Warning);
        return;
    }
    const std::string name = tool::disk_name(e.Header.Name, o_.lower);
    bool replacing = false;
    if (!may_write(folder, name, shown, replacing))
        return;

    // The output stays provisional until keep() below succeeds, so an existing file is not given
    // up for data that turns out to be damaged.
    tool::NewFile file(folder, name, replacing);
    if (file.fd() < 0) {
        problem(shown, std::string("cannot be created: ") + std::strerror(errno),
                errno == ENOSPC ? status::DiskFull : status::Warning);
        stopped_ = errno == ENOSPC;
        return;
    }
    if (!o_.quiet)
        std::printf(" extracting: %s\n", shown.c_str());
    const host::EntryOutcome outcome = host::decode_entry(source(e), file.fd());
    const tool::EntryVerdict verdict = tool::judge(outcome, e.Header, !o_.reader.password.empty());
    // Noted for every decoded entry, right ones too, since a single success rules out a wrong
    // password.
    evidence_.note(verdict, e.Header);
    // A failure of the data counts once the archive shows whether it is a password's.
    const int counted = verdict.data_failed ? status::Ok : verdict.status;
    std::time_t when;
    // The time goes on after the last write, which would change it, and before keep() puts the
    // file in place.
    if (verdict.keep && stamp_time(e.Header.Date, e.Header.Time, when))
        os::set_time(file.fd(), when);
    // keep() is called only for whole data. A CRC mismatch also passes here: the file is put in
    // place, the problem is printed, and its status is left to evidence_.
    if (verdict.keep && file.keep()) {
        if (verdict.status != status::Ok)
            problem(shown, verdict.problem + "; the file is kept", counted);
        return;
    }
    // Read at once, before printing can change it. It matters only when keep() was called and
    // failed; otherwise the verdict has its own message.
    const int why = errno;
    if (!verdict.keep)
        problem(shown, verdict.problem, counted);
    else
        problem(shown, std::string("cannot be written: ") + std::strerror(why), status::Warning);
    // Only a full disk sets this; run() then gives up the remaining entries.
    stopped_ = verdict.stops_all;
}

void Extraction::pipe_file(const reader::WalkedEntry& e)
{
    // The data goes straight to descriptor 1. With -p the lines for people that use stdout are not
    // printed, so nothing mixes with it.
    const host::EntryOutcome outcome =
        host::decode_entry(source(e), 1);
    const tool::EntryVerdict verdict = tool::judge(outcome, e.Header, !o_.reader.password.empty());
    evidence_.note(verdict, e.Header);
    // Bytes already sent cannot be taken back, so verdict.keep plays no part here: a failure shows
    // only in the message and the status.
    if (verdict.status != status::Ok)
        problem(tool::entry_path(e), verdict.problem, verdict.data_failed ? status::Ok : verdict.status);
    stopped_ = verdict.stops_all;
}

// Returns the worst status met. The walk goes through every entry, selected or not, because the
// subdirectory entries and the damage found on the way matter for the files that are selected.
int Extraction::run(tool::NameSelection& names)
{
    overwrite_ = o_.overwrite;
    if (!o_.pipe && !open_dir())
        return status_;
    if (!o_.pipe && !o_.quiet)
        std::printf("Archive: %s (%s)\n", tool::shown_text(archive_.path()).c_str(), archive_.where().c_str());
    reader::Walk walk = archive_.walk();
    reader::WalkedEntry e;
    size_t selected = 0;
    bool damaged = false;
    for (;;) {
        const reader::Step step = reader::next_entry(walk, e);
        // The walk cannot go on from here, but the loop is left, not the method: files already
        // extracted stay, and the password question and the unmatched names are still dealt with
        // below.
        if (step != reader::Step::Entry && step != reader::Step::EndOfArchive) {
            problem("", tool::walk_end_text(step, e), status::Damaged);
            damaged = true;
            break;
        }
        // Tested before the end of the archive is acted on, so damage just ahead of the end mark
        // is reported as well. The walk itself continues.
        if (reader::damage_before(e)) {
            problem("", tool::skipped_text(e), status::Damaged);
            damaged = true;
        }
        if (step == reader::Step::EndOfArchive)
            break;
        const uint8_t m = e.Header.Method;
        if (m == format::method::Subdirectory) {
            // Depth already includes the subdirectory just entered, so 1 is the outermost, the
            // only level that becomes a folder and needs a date.
            if (walk.Depth == 1)
                sub_date_ = e.Header.Date, sub_time_ = e.Header.Time;
            // Reported with status::Ok: putting the files in the outer folder is a note to the
            // user and does not change the exit status.
            if (walk.Depth > 1 && !o_.junk)
                problem(tool::entry_path(e) + "/", "a subdirectory inside a subdirectory; its files go into " +
                                                       tool::shown_name(e.Subdirectory) + "/, as the stub puts them",
                        status::Ok);
            continue;
        }
        if (m == format::method::EndOfSubdirectory) {
            // Only the end of the outermost level closes the folder; after an inner end, from
            // depth 2 to 1, more files may still go into it.
            if (walk.Depth == 0)
                close_subdirectory();
            continue;
        }
        if (!names.selects(e))
            continue;
        // Counted before the method is checked, so a NAME that matches only an unsupported entry
        // ends in a warning and not in "no match".
        ++selected;
        // Skipped before any file is created, and kept out of evidence_, since it tells nothing
        // about the key.
        if (!tool::is_supported(m)) {
            problem(tool::entry_path(e), tool::method_text(m) + " is not supported; skipped", status::Warning);
            continue;
        }
        if (o_.pipe)
            pipe_file(e);
        else
            extract_file(e, walk.Depth > 0);
        // Nothing is settled here: a full disk outranks the damage that pending failures could
        // add.
        if (stopped_)
            return status_;
    }
    // For an archive that stops inside a subdirectory; after a proper end this has nothing left to
    // close. In both cases the date is set once no more files will come.
    close_subdirectory();
    // Damage met in the walk means the headers are not whole, so without a password the failures
    // are then read as damage.
    const tool::PasswordEvidence::Settled settled = evidence_.settle(!o_.reader.password.empty(), !damaged);
    if (!settled.problem.empty())
        problem("", settled.problem, settled.status);
    // Needed even when there was no message: the status of failures read as damage was held back
    // until now and enters here.
    status_ = status::worse(status_, settled.status);
    for (const tool::NameSelection::Unmatched& n : names.unmatched())
        problem(tool::shown_text(n.given),
                n.meaning.empty() ? "no entry matched" : "no entry matched (" + tool::shown_text(n.meaning) + ")",
                status::Warning);
    // NoMatch outranks the warnings just given for each NAME, so when nothing at all was selected
    // the result is 11 and not 1.
    if (selected == 0 && !names.takes_all())
        status_ = status::worse(status_, status::NoMatch);
    return status_;
}

} // namespace

// Reads and checks the whole command line before any archive is opened, so a bad NAME or a clash
// of options is reported without a file being written. Each archive then gets its own Extraction,
// and the worst of their statuses is returned.
int extract_command(const Arguments& args)
{
    const tool::ReaderCommandLine line = tool::parse_reader("extract", args, ExtractOptions, ExtractUsage);
    if (line.exit)
        return *line.exit;
    auto mistake = [](const std::string& message) { return options::usage_error("extract", message, status::Usage); };
    Options o;
    o.reader = line.reader;
    tool::NameSelection names;
    // As unzip reads it: the first argument is FILE, those after it NAMEs to take, and
    // after -x NAMEs to leave out.
    std::vector<std::string> operands, excluded;
    bool excluding = false, overwrite = false, never = false;
    for (const options::Item& item : line.parsed.items) {
        // Once a bare -x is seen, excluding stays on to the end, even past other options: "FILE A
        // -x B -q C" takes A and leaves out B and C. The attached form, -xB, leaves out B alone
        // and does not switch.
        if (!item.option)
            (excluding ? excluded : operands).push_back(item.value);
        else if (item.is("exclude")) {
            // -x NAME... leaves out the names after it; -xNAME or --exclude=NAME that one.
            if (item.value.empty())
                excluding = true;
            else
                excluded.push_back(item.value);
        } else if (item.is("directory"))
            o.dir = item.value;
        else if (item.is("overwrite"))
            overwrite = true;
        else if (item.is("no-clobber"))
            never = true;
        else if (item.is("stdout"))
            o.pipe = true;
        else if (item.is("junk-paths"))
            o.junk = true;
        else if (item.is("lowercase"))
            o.lower = true;
        else if (item.is("quiet"))
            o.quiet = true;
    }
    if (operands.empty())
        return mistake("usage: selfx extract [options] FILE [NAME...] [-x NAME...]");
    if (overwrite && never)
        return mistake("-o and -n cannot both be given");
    // An empty dir stands for "not given" here, and later for the current folder.
    if (o.pipe && !o.dir.empty())
        return mistake("-p writes to standard output; -d names no folder then");
    o.overwrite = overwrite ? Overwrite::Always : never ? Overwrite::Never : Overwrite::Ask;
    // Starts at 1 because the first operand is FILE; with no others, no NAME to take is added.
    for (size_t i = 1; i < operands.size(); ++i)
        if (const std::string why = names.add(operands[i], false); !why.empty())
            return mistake(operands[i] + ": " + why);
    for (const std::string& n : excluded)
        if (const std::string why = names.add(n, true); !why.empty())
            return mistake(n + ": " + why);

    int worst = status::Ok;
    // One FILE with wildcards may stand for several archives. One that cannot be opened counts as
    // NoArchive, and the rest are still extracted.
    for (const std::string& file : tool::archive_names(operands[0])) {
        const std::unique_ptr<tool::ArchiveFile> archive = tool::ArchiveFile::open(file, o.reader.offset, "extract");
        if (!archive) {
            worst = status::worse(worst, status::NoArchive);
            continue;
        }
        // A fresh copy for each archive, so that a NAME matched in one is still reported as
        // unmatched in another that lacks it.
        tool::NameSelection selection = names; // what matched, archive by archive
        Extraction extraction(o, *archive);
        worst = status::worse(worst, extraction.run(selection));
        std::fflush(stdout);
    }
    return worst;
}
