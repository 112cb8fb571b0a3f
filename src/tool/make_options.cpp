/*
 * Turns the arguments of selfx make into one set of options, or into an exit status that ends the
 * command. The arguments are parsed against a table, then taken in order: each option's value is
 * checked and stored by itself, the first plain argument names the output and later ones become
 * inputs. Rules between options wait until all are taken, since options may stand anywhere. The
 * date limit from the environment is a separate, later step, and one given on the command line
 * goes before it.
 */
#include "tool/make_options.h"

#include <cstdio>
#include <cstdlib>

#include "codepage/code_page.h"
#include "format/methods.h"
#include "os/os.h"
#include "tool/archive_file.h"
#include "tool/make_failure.h"
#include "tool/options.h"
#include "writer/dos_names.h"
#include "writer/method_choice.h"

namespace tool::make {

namespace {

// The methods listed here are told again in take_option's message for a wrong --method, so the two
// change together.
const char MakeUsage[] =
    "usage: selfx make [options] OUT.EXE INPUT...\n"
    "       selfx make [-q] [-O N] [-p P] [--force] [--name NAME] OUT.EXE --from FILE\n"
    "\n"
    "Builds a self-extracting DOS program, OUT.EXE, from the inputs, in the order given.\n"
    "An input is one of:\n"
    "  PATH             a file, or a folder, which becomes a subdirectory entry holding\n"
    "                   its files (sorted by name); folders inside it are refused, since\n"
    "                   the stub keeps one level of subdirectories\n"
    "  NAME=PATH        PATH stored under the DOS name NAME (NAME holds no '/'; write\n"
    "                   ./A=B for a file whose own name holds '=')\n"
    "  -C DIR           the files and folders in DIR, at the top level of the archive\n"
    "Every name must be a DOS 8.3 name; names are stored in upper case, in code page\n"
    "437. A file must be under 4 GiB, and under 2 GiB once coded (the most the stub\n"
    "reads); a larger one, or one that changes while it is read, is refused. OUT.EXE\n"
    "- writes to standard output. Options may come anywhere; -- ends them.\n"
    "\n"
    "options:\n"
    "  -m, --method M       code every file with method M: 1 stored (short header),\n"
    "                       2 stored, 3 packed, 4 squeezed, 5 crunched (12-bit),\n"
    "                       6 crunched (12-bit, with runs), 8 crunched (9 to 12 bits),\n"
    "                       9 squashed; by number, or by the name store, pack, squeeze,\n"
    "                       crunch (8) or squash. Without it, methods 2, 3, 4, 8 and 9\n"
    "                       are all tried on each file and the smallest result kept,\n"
    "                       ties going to the lower method.\n"
    "  -p, --password P     encipher every entry's data with P (at most 32 bytes, no\n"
    "                       blanks); the files then extract only with /G P. The cipher\n"
    "                       hides the data from a casual look: it does not protect it.\n"
    "                       With --from: the password FILE's files were made with,\n"
    "                       to test them with; they stay as they were.\n"
    "  -x, --exclude GLOB   leave out the files and folders whose name matches GLOB\n"
    "                       (* ? [...]; a GLOB with a / matches the path as found);\n"
    "                       may be given more than once\n"
    "  -C, --directory DIR  the contents of DIR, as an input (see above)\n"
    "  -d, --date WHEN      no date later than WHEN, dates in UTC (as SOURCE_DATE_EPOCH\n"
    "                       does): @SECONDS since 1970, or YYYY-MM-DD[THH:MM[:SS]] UTC\n"
    "  -a, --archive-only   write the bare archive, without the stub in front\n"
    "                       (cat SELFX.EXE ARCHIVE > OUT.EXE makes the program later)\n"
    "  -q, --quiet          no progress bar, no progress lines and no summary\n"
    "  --name NAME.EXE      the built-in name the program opens itself by where DOS\n"
    "                       gives it no path (DOS 2), a DOS 8.3 name; without it, the\n"
    "                       name of OUT.EXE, or the closest DOS name (SELFX.EXE for -)\n"
    "  --from FILE          instead of inputs: the archive found in FILE (bare, or\n"
    "                       behind any stub), unchanged, behind the selfx stub, so\n"
    "                       that an old file runs with this stub. Every entry is\n"
    "                       tested first, as selfx test does: a damaged archive or an\n"
    "                       entry that fails (its CRC, its data, its method) is\n"
    "                       refused, the first problem named. Only -q, -O, -p,\n"
    "                       --name and --force go with it; OUT.EXE is written as above\n"
    "  -O, --offset N       with --from: the archive starts at byte N of FILE\n"
    "                       (decimal, or 0x hex)\n"
    "  --force              with --from: copy the archive even when entries fail their\n"
    "                       test, byte for byte, each failure told; a broken chain of\n"
    "                       headers (bytes between entries, a cut file) is refused\n"
    "                       even so\n"
    "  -h, --help           this text\n"
    "\n"
    "Dates and times are the files' modification times, in local time. When the\n"
    "environment sets SOURCE_DATE_EPOCH (seconds since 1970), or --date is given, a\n"
    "date later than it becomes that date and dates are taken in UTC, so the same tree\n"
    "gives the same bytes on any machine, in any time zone. The same inputs with the\n"
    "same dates always give the same bytes.\n"
    "\n"
    "Each file gets one line on standard error: its name, the method chosen, the\n"
    "original and coded sizes and the ratio (coded size as a percentage of the\n"
    "original). When standard error is a terminal and the files come to more than\n"
    "1 MB, a bar on one line shows the progress while they are coded. The exit\n"
    "status is 0 on success, 1 when an input, the output or the archive of --from\n"
    "fails, or memory runs out (nothing is written then), 2 for a wrong command line,\n"
    "as GNU tools give.\n";

// Long name, short letter (0 for none), and whether a value follows. take_option picks its branch
// by the long name, and read_command_line counts an option it does not list in from_option as one
// that cannot go with --from, so a new entry touches both.
const std::vector<options::Option> MakeOptions = {
    {"method", 'm', true},      {"password", 'p', true}, {"exclude", 'x', true},
    {"directory", 'C', true},   {"date", 'd', true},     {"archive-only", 'a', false},
    {"quiet", 'q', false},      {"help", 'h', false},        {"from", 0, true},
    {"offset", 'O', true},      {"force", 0, false},      {"name", 0, true},
};

// selfx make's status for a wrong command line.
constexpr int UsageStatus = 2;

// A moment in seconds since 1970: "@SECONDS", or a UTC date "YYYY-MM-DD" with an
// optional "THH:MM" or "THH:MM:SS" (a blank in place of the T will do).
std::optional<std::time_t> moment(const std::string& text)
{
    // Under 20 characters leaves at most 18 digits after the @, which a 64-bit integer holds. A
    // lone "@" fails the first test and is then refused as a date.
    if (text.size() > 1 && text[0] == '@' && text.find_first_not_of("0123456789", 1) == std::string::npos &&
        text.size() < 20)
        return static_cast<std::time_t>(std::strtoll(text.c_str() + 1, nullptr, 10));
    // Zeroed, so a date without a time means midnight.
    std::tm t{};
    int used = 0;
    // %n stores how many characters were used and is not counted in the result. Requiring 10 keeps
    // the fields at full width: "2024-1-5" gives three numbers but uses only 8 characters, and is
    // refused.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &used) != 3 || used != 10)
        return std::nullopt;
    if (text.size() > 10) {
        int more = 0;
        const char* rest = text.c_str() + 10;
        // Seconds are optional, so two numbers are enough, and `more` holds the length of what
        // matched. For "T12:30" it is 5 and rest[6] is the end of the text; for "T12:30:45" the
        // second %n makes it 8 and rest[9] is the end. "T12:30:" leaves it at 5, and the colon at
        // rest[6] is refused.
        if ((rest[0] != 'T' && rest[0] != ' ') ||
            (std::sscanf(rest + 1, "%2d:%2d%n:%2d%n", &t.tm_hour, &t.tm_min, &more, &t.tm_sec, &more) < 2) ||
            rest[1 + more] != '\0')
            return std::nullopt;
    }
    if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 59)
        return std::nullopt;
    // std::tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2. The ranges
    // above are those of the text as typed, so this comes after them.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return os::utc_moment(t);
}

// Takes one option's value into `o`; what is wrong with the value, or nothing.
std::string take_option(const options::Item& item, Options& o)
{
    const std::string& v = item.value;
    if (item.is("directory")) {
        // Goes into the same list as the plain inputs, so the order of the command line is kept
        // between them; the flag marks a folder whose contents are meant.
        o.inputs.push_back({v, "", true});
    } else if (item.is("exclude")) {
        o.excludes.push_back(v);
    } else if (item.is("method")) {
        // The last --method counts. Without the reset, a wrong value after a good one would pass
        // the check below with the earlier method still in place.
        o.method.reset();
        if (const uint8_t named = format::method_named(v.c_str()))
            o.method = named;
        // Names were tried first; a number must be a single character, so "8" gives 8 while "12"
        // is refused.
        if (!o.method && v.size() == 1 && writer::can_write(v[0] - '0'))
            o.method = static_cast<uint8_t>(v[0] - '0');
        if (!o.method)
            return "--method takes 1, 2, 3, 4, 5, 6, 8, 9, store, pack, squeeze, crunch or squash, not '" + v + "'";
    } else if (item.is("password")) {
        writer::PasswordKey k = writer::password_key(v);
        if (!k.ok())
            return "the password " + k.why;
        // The password is kept in two forms, the key for coding inputs and the code page 437 text
        // for make_from to test entries with. Both are set here because --from may still follow.
        o.key = k.key;
        o.from_options.password = codepage::utf8_to_cp437(v).value_or("");
    } else if (item.is("date")) {
        // A date set here makes take_source_date_epoch pass over the environment.
        o.latest = moment(v);
        if (!o.latest)
            return "--date takes @SECONDS or YYYY-MM-DD[THH:MM[:SS]], not '" + v + "'";
    } else if (item.is("archive-only")) {
        o.archive_only = true;
    } else if (item.is("quiet")) {
        o.quiet = true;
    } else if (item.is("from")) {
        o.from = v;
    } else if (item.is("offset")) {
        o.from_options.offset = tool::parse_offset(v);
        if (!o.from_options.offset)
            return "--offset takes a byte offset (decimal, or 0x hex), not '" + v + "'";
    } else if (item.is("name")) {
        const writer::DosName name = writer::dos_name(v);
        if (!name.ok())
            return "--name takes the DOS 8.3 name the program opens itself by, and '" + v + "' " + name.why;
        // Left empty when --name is not given, which is how read_command_line tells whether it
        // was.
        o.program_name = name.name;
    } else if (item.is("force")) {
        o.from_options.force = true;
    }
    return "";
}

} // namespace

// A returned value is the status make ends with, after the help text or a mistake; nothing means
// that `o` is filled and the work can go on. On a mistake `o` may be partly filled and is not to
// be used.
std::optional<int> read_command_line(const Arguments& args, Options& o)
{
    const auto mistake = [](const std::string& message, options::Hint hint = options::Hint::SeeHelp) {
        return options::usage_error("make", message, UsageStatus, hint);
    };
    const options::Parsed parsed = options::parse(args, MakeOptions);
    if (!parsed.ok())
        return mistake(parsed.error);
    // Looked for before any value is taken, so --help works beside a wrong --date, though not
    // beside an option that fails to parse.
    if (parsed.has("help")) {
        std::fputs(MakeUsage, stdout);
        return 0;
    }
    bool have_out = false;
    std::vector<std::string> arguments;  // after OUT.EXE, as given
    std::string coding_option;           // the first one that codes inputs
    for (const options::Item& item : parsed.items) {
        const std::string& v = item.value;
        // These may stand beside --from. The first option outside the list is remembered for the
        // message: "-m 8 -a --from F" is refused by naming --method.
        const bool from_option = item.is("quiet") || item.is("from") || item.is("offset") || item.is("password") ||
                                 item.is("force") || item.is("name");
        if (item.option && !from_option && coding_option.empty())
            coding_option = std::string("--") + item.option->name;
        if (item.option) {
            if (const std::string wrong = take_option(item, o); !wrong.empty())
                return mistake(wrong, options::Hint::None);
            continue;
        }
        // A flag rather than a test for an empty name: an empty first argument is still the
        // output, to be refused below, and does not let the first input slip into its place.
        if (!have_out) {
            o.out = v;
            have_out = true;
            continue;
        }
        arguments.push_back(v);
        // NAME=PATH, where NAME holds no '/' (so ./A=B is a file of that name).
        const size_t equals = v.find('=');
        // With no '/' find gives npos, the largest value, so the comparison holds.
        // "README=docs/a.txt" has '=' at 6 and '/' at 11, so docs/a.txt is stored as README; in
        // "./A=B" the '/' comes first and the whole is a path. "=B" and "A=" are paths too, as one
        // side is empty.
        if (equals != std::string::npos && equals > 0 && v.find('/') > equals && equals + 1 < v.size())
            o.inputs.push_back({v.substr(equals + 1), v.substr(0, equals), false});
        else
            o.inputs.push_back({v, "", false});
    }
    if (o.from) {
        if (o.from->empty())
            return mistake("--from names no FILE");
        if (!coding_option.empty())
            return mistake(coding_option + " does not go with --from, which takes the archive as it is");
        // `arguments` keeps the text as given, where `inputs` has NAME=PATH already split. Folders
        // given with -C are not in it, but the check before this one has refused them.
        if (!arguments.empty())
            return mistake("'" + arguments[0] + "' is one input too many: --from FILE takes the archive in FILE");
        if (!have_out)
            return mistake("usage: selfx make [options] OUT.EXE --from FILE");
    } else if (o.from_options.offset) {
        return mistake("--offset goes with --from FILE");
    } else if (o.from_options.force) {
        return mistake("--force goes with --from FILE");
    }
    if (o.archive_only && !o.program_name.empty())
        return mistake("--name names the program, and --archive-only writes none");
    // Only an output given as an empty argument; one that is missing gets the usage line further
    // down.
    if (o.out.empty() && have_out)
        return mistake("the output name is empty", options::Hint::None);
    // The archive in FILE stands in for the inputs, so the check that there are some must not be
    // reached.
    if (o.from)
        return std::nullopt;
    if (!have_out || o.inputs.empty())
        return mistake("usage: selfx make [options] OUT.EXE INPUT...");
    return std::nullopt;
}

// Fails by throwing Failure, so make calls it inside its try block and a wrong value ends with
// status 1, not the 2 of a wrong command line. It runs after the --from branch, which therefore
// never looks at the variable.
void take_source_date_epoch(Options& o)
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // With --date given the variable is not even checked, and one set to nothing counts as unset.
    if (!o.latest && epoch && *epoch) {
        const std::string text = epoch;
        // Digits only, so no sign or blank gets through, and at most 18 of them, so strtoll cannot
        // overflow.
        if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
            fail("SOURCE_DATE_EPOCH: '" + text + "' is not a number of seconds since 1970");
        o.latest = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
    }
    // Reached for a limit from either source; with neither, the time zone is left as it is.
    if (o.latest) {
        // Dates in UTC: the same bytes in every time zone.
        os::use_utc();
    }
}

} // namespace tool::make
