// selfx make: files and folders into a self-extracting file (or a bare archive).
// Everything is read and checked before anything is coded, and the output's place is
// taken (output_file.h) before the coding starts, so a failure never leaves a partial
// file under the output's name and an output that cannot be written fails at once.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fnmatch.h>
#include <future>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "codepage/code_page.h"
#include "codepage/text_width.h"
#include "crc16/folded.h"
#include "format/limits.h"
#include "format/methods.h"
#include "tool/archive_file.h"
#include "tool/commands.h"
#include "tool/entry_text.h"
#include "tool/options.h"
#include "tool/output_file.h"
#include "tool/shown_text.h"
#include "tool/program_name.h"
#include "writer/container.h"
#include "writer/dos_names.h"
#include "writer/large_buffer.h"
#include "writer/method_choice.h"
#include "writer/progress.h"
#include "writer/stub_image.h"

namespace fs = std::filesystem;

namespace {

const char MakeUsage[] =
    "usage: selfx make [options] OUT.EXE INPUT...\n"
    "       selfx make [-q] [-O N] [-p P] [--force] OUT.EXE --from FILE\n"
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
    "  --from FILE          instead of inputs: the archive found in FILE (bare, or\n"
    "                       behind any stub), unchanged, behind the selfx stub, so\n"
    "                       that an old file runs with this stub. Every entry is\n"
    "                       tested first, as selfx test does: a damaged archive or an\n"
    "                       entry that fails (its CRC, its data, its method) is\n"
    "                       refused, the first problem named. Only -q, -O, -p and\n"
    "                       --force go with it; OUT.EXE is written as above\n"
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
    "fails, or memory runs out (nothing is written then), 2 for a wrong command line.\n";

const std::vector<options::Option> MakeOptions = {
    {"method", 'm', true},      {"password", 'p', true}, {"exclude", 'x', true},
    {"directory", 'C', true},   {"date", 'd', true},     {"archive-only", 'a', false},
    {"quiet", 'q', false},      {"help", 'h', false},        {"from", 0, true},
    {"offset", 'O', true},      {"force", 0, false},
};

// An entry's original size is a 32-bit field.
constexpr uint64_t LargestFile = 0xFFFFFFFFull;
// Inputs larger than this in all get a progress bar on a terminal.
constexpr uint64_t BarThreshold = 1 << 20;
constexpr uint64_t LargestCoded = format::LargestCompressedSize;

struct Input {
    std::string path;
    std::string name;      // the DOS name asked for with NAME=PATH, or empty
    bool contents = false; // -C: the folder's contents, not the folder
};

struct Options {
    std::optional<uint8_t> method;
    writer::Bytes key;
    bool archive_only = false;
    bool quiet = false;
    std::string out;
    std::vector<Input> inputs;
    std::vector<std::string> excludes;
    std::optional<std::time_t> latest; // SOURCE_DATE_EPOCH, or --date
    std::optional<std::string> from;   // --from FILE: its archive, instead of inputs
    MakeFromOptions from_options;      // with --from: the offset, the password as typed, --force
};

struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

// A file as it was when it was found: it must be so still when it is read.
struct Found {
    uint64_t size = 0;
    timespec mtime{};
    bool operator==(const Found& o) const
    {
        return size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

Found found_of(const struct stat& st) { return {static_cast<uint64_t>(st.st_size), st.st_mtim}; }

struct Item {
    fs::path path;
    std::string name; // as stored
    writer::DosStamp stamp;
    bool folder = false;
    std::vector<Item> files; // a folder's files, in stored-name order
    Found found;             // a file's size and time when it was found
};

// What the inputs are checked against while they are found.
struct Context {
    const Options& options;
    std::vector<std::string> output; // the file the output lands in and its temporary file
};

struct stat stat_of(const fs::path& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        fail(path.string() + ": " + std::strerror(errno));
    return st;
}

writer::DosStamp stamp_of(const struct stat& st, const Context& c)
{
    std::time_t when = st.st_mtime;
    if (c.options.latest && when > *c.options.latest)
        when = *c.options.latest;
    return writer::dos_stamp(when);
}

// The last component of a path as given, even for "dir/" or ".".
std::string base_name(const fs::path& path)
{
    fs::path p = path;
    if (!p.has_filename())
        p = p.parent_path();
    if (p.filename() == "." || p.filename() == ".." || p.empty())
        p = fs::absolute(p).lexically_normal();
    if (!p.has_filename())
        p = p.parent_path();
    return p.filename().string();
}

bool excluded(const fs::path& path, const Context& c)
{
    const std::string base = base_name(path);
    for (const std::string& glob : c.options.excludes) {
        const bool whole = glob.find('/') != std::string::npos;
        if (::fnmatch(glob.c_str(), whole ? path.c_str() : base.c_str(), 0) == 0)
            return true;
    }
    return false;
}

std::string stored_name(const fs::path& path, const std::string& asked)
{
    const std::string base = asked.empty() ? base_name(path) : asked;
    writer::DosName n = writer::dos_name(base);
    if (n.ok())
        return n.name;
    if (!asked.empty())
        fail(asked + "=" + path.string() + ": the name '" + asked + "' " + n.why + "; give a DOS 8.3 name");
    fail(path.string() + ": the name '" + base + "' " + n.why +
         "; rename it, store it under a DOS name with NAME=" + path.string() + ", or leave it out with --exclude");
}

// Names must be unique among the entries at one level.
class NameCheck {
public:
    void add(const std::string& name, const fs::path& path)
    {
        auto [at, fresh] = seen_.emplace(name, path);
        if (!fresh)
            fail("two entries would be named " + codepage::cp437_to_utf8(name) + ": " + at->second.string() + " and " +
                 path.string());
    }

private:
    std::map<std::string, fs::path> seen_;
};

bool is_output(const fs::path& path, const Context& c)
{
    for (const std::string& out : c.output) {
        std::error_code ec;
        if (!out.empty() && fs::equivalent(path, out, ec))
            return true;
    }
    return false;
}

// A size that cannot be stored is refused here, before any file is read.
Item file_item(const fs::path& path, const std::string& asked, const Context& c)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        fail(path.string() + ": not a regular file");
    const Found found = found_of(st);
    if (found.size > LargestFile)
        fail(path.string() + ": larger than the 4 GiB an entry can hold");
    const bool stored = c.options.method == writer::method::Stored || c.options.method == writer::method::StoredShort;
    if (stored && found.size > LargestCoded)
        fail(path.string() + ": larger than the 2 GiB the stub can read, which a stored entry cannot be");
    return {path, stored_name(path, asked), stamp_of(st, c), false, {}, found};
}

// The items in a folder that are not left out, sorted by stored name.
std::vector<fs::path> children(const fs::path& folder, const Context& c)
{
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        fail(folder.string() + ": " + ec.message());
    for (const fs::directory_entry& child : it)
        if (!excluded(child.path(), c) && !is_output(child.path(), c)) // not a previous build of this output
            found.push_back(child.path());
    return found;
}

void sort_by_name(std::vector<Item>& items)
{
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    NameCheck names;
    for (const Item& f : items)
        names.add(f.name, f.path);
}

Item folder_item(const fs::path& path, const std::string& asked, const Context& c)
{
    Item folder{path, stored_name(path, asked), stamp_of(stat_of(path), c), true, {}};
    for (const fs::path& child : children(path, c)) {
        std::error_code ec;
        if (fs::is_directory(child, ec))
            fail(child.string() + ": a folder inside a folder; the stub keeps only one level of "
                                  "subdirectories, so give its files, move it up a level, or pack it with -C");
        folder.files.push_back(file_item(child, "", c));
    }
    sort_by_name(folder.files);
    return folder;
}

Item item_of(const fs::path& path, const std::string& asked, const Context& c)
{
    std::error_code ec;
    return fs::is_directory(path, ec) ? folder_item(path, asked, c) : file_item(path, asked, c);
}

void check_input(const std::string& p, const Context& c)
{
    std::error_code ec;
    fs::file_status status = fs::status(p, ec);
    if (ec || !fs::exists(status))
        fail(p + ": no such file or folder");
    if (is_output(p, c))
        fail(p + ": is the output file itself");
}

std::vector<Item> collect(const Context& c)
{
    std::vector<Item> items;
    for (const Input& input : c.options.inputs) {
        check_input(input.path, c);
        if (!input.contents) {
            if (!excluded(input.path, c))
                items.push_back(item_of(input.path, input.name, c));
            continue;
        }
        std::error_code ec;
        if (!fs::is_directory(input.path, ec))
            fail(input.path + ": not a folder; -C takes a folder whose contents to pack");
        std::vector<Item> contents;
        for (const fs::path& child : children(input.path, c))
            contents.push_back(item_of(child, "", c));
        sort_by_name(contents);
        items.insert(items.end(), contents.begin(), contents.end());
    }
    NameCheck names;
    for (const Item& item : items)
        names.add(item.name, item.path);
    return items;
}

// A file's bytes, in memory that is not filled with zeros first only to be read over.
struct FileBytes {
    writer::LargeBuffer<uint8_t> bytes;
    size_t size = 0;
    writer::ByteView view() const { return {bytes.data(), size}; }
};

// Exactly the bytes the file held when it was found: a file that changed since, or
// while it is read, is refused, since what came out of it could be torn.
FileBytes read_file(const Item& item)
{
    const std::string path = item.path.string();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path + ": cannot be read: " + std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const auto now = [&] {
        struct stat st;
        if (::fstat(fd, &st) != 0)
            fail(path + ": cannot be read: " + std::strerror(errno));
        return found_of(st);
    };
    if (now() != item.found)
        fail(path + ": changed since it was found (its size or time is not what it was)");
    const size_t size = static_cast<size_t>(item.found.size);
    FileBytes file{writer::LargeBuffer<uint8_t>(size), 0};
    auto read_some = [&](uint8_t* into, size_t count) {
        for (;;) {
            const ssize_t n = ::read(fd, into, std::min<size_t>(count, size_t{1} << 30));
            if (n >= 0)
                return static_cast<size_t>(n);
            if (errno != EINTR)
                fail(path + ": read error: " + std::strerror(errno));
        }
    };
    while (file.size < size) {
        const size_t n = read_some(file.bytes.data() + file.size, size - file.size);
        if (n == 0)
            fail(path + ": shrank while it was read: it ended after " + std::to_string(file.size) + " of its " +
                 std::to_string(size) + " bytes");
        file.size += n;
    }
    uint8_t more;
    if (read_some(&more, 1) != 0)
        fail(path + ": grew while it was read: it holds more than its " + std::to_string(size) + " bytes");
    if (now() != item.found)
        fail(path + ": changed while it was read (its size or time is not what it was)");
    return file;
}

uint64_t total_size(const std::vector<Item>& items)
{
    uint64_t total = 0;
    for (const Item& item : items)
        total += item.folder ? total_size(item.files) : item.found.size;
    return total;
}

struct Totals {
    size_t files = 0;
    uint64_t original = 0;
    uint64_t coded = 0;
    uint64_t found = 0; // the bytes of the files coded so far, as found, for the bar
};

void code_file(writer::ArchiveWriter& archive, const Item& item, const Options& o, const char* indent, Totals& totals,
               writer::ProgressBar& bar)
{
    const FileBytes file = read_file(item);
    const writer::ByteView data = file.view();
    // The CRC of a large file is taken on a thread of its own while the file is coded,
    // by the fold the stub's host build takes it with.
    const auto policy = data.size() >= 64 * 1024 ? std::launch::async : std::launch::deferred;
    std::future<uint16_t> crc = std::async(policy, [&data] {
        return crc16::folded(data.data(), static_cast<uint32_t>(data.size()), 0);
    });
    const std::string shown = codepage::cp437_to_utf8(item.name);
    bar.update(totals.found, shown);
    writer::Encoded coded = writer::encode_entry(data, o.method, [&](size_t done, size_t total) {
        bar.update(totals.found + item.found.size * done / total, shown);
    });
    totals.found += item.found.size;
    if (coded.data.size() > LargestCoded)
        fail(item.path.string() + ": coded, it is larger than the 2 GiB the stub can read");
    bar.erase();
    if (!o.quiet)
        std::fprintf(stderr, "%s%s  %-11s  %10zu -> %10zu  %4s\n", indent,
                     codepage::text::padded(shown, 16 - std::strlen(indent)).c_str(),
                     tool::method_name(coded.method).c_str(), data.size(), coded.data.size(),
                     tool::ratio_text(coded.data.size(), data.size()).c_str());
    totals.files += 1;
    totals.original += data.size();
    totals.coded += coded.data.size();
    archive.add_file(item.name, coded.method, std::move(coded.data), crc.get(), static_cast<uint32_t>(data.size()),
                     item.stamp);
}

// Memory that runs out while a file is read or coded, on any thread, is told as that
// file's failure; the output's temporary file goes as the failure unwinds.
void add_file(writer::ArchiveWriter& archive, const Item& item, const Options& o, const char* indent, Totals& totals,
              writer::ProgressBar& bar)
{
    try {
        code_file(archive, item, o, indent, totals, bar);
    } catch (const std::bad_alloc&) {
        fail(item.path.string() + ": not enough memory to read and code its " + std::to_string(item.found.size) +
             " bytes");
    } catch (const std::system_error& e) { // a thread that could not be started
        fail(item.path.string() + ": cannot be coded: " + e.code().message());
    }
}

std::vector<writer::Bytes> build(const Options& o, const std::vector<Item>& items, bool stream, Totals& totals)
{
    writer::Bytes exe;
    if (!o.archive_only) {
        exe = writer::built_stub();
        if (!writer::set_program_name(exe, tool::program_name(o.out, stream, o.quiet)))
            fail(o.out + ": the stub holds no built-in program name");
    }
    writer::ArchiveWriter archive(o.key, std::move(exe));
    const uint64_t total = total_size(items);
    writer::ProgressBar bar(stderr, total, !o.quiet && total > BarThreshold && ::isatty(STDERR_FILENO));
    for (const Item& item : items) {
        if (!item.folder) {
            add_file(archive, item, o, "  ", totals, bar);
            continue;
        }
        bar.erase();
        if (!o.quiet)
            std::fprintf(stderr, "  %s\\\n", codepage::cp437_to_utf8(item.name).c_str());
        archive.begin_subdirectory(item.name, item.stamp);
        for (const Item& f : item.files)
            add_file(archive, f, o, "    ", totals, bar);
        archive.end_subdirectory();
    }
    bar.erase();
    return archive.finish_pieces();
}

// A moment in seconds since 1970: "@SECONDS", or a UTC date "YYYY-MM-DD" with an
// optional "THH:MM" or "THH:MM:SS" (a blank in place of the T will do).
std::optional<std::time_t> moment(const std::string& text)
{
    if (text.size() > 1 && text[0] == '@' && text.find_first_not_of("0123456789", 1) == std::string::npos &&
        text.size() < 20)
        return static_cast<std::time_t>(std::strtoll(text.c_str() + 1, nullptr, 10));
    std::tm t{};
    int used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &used) != 3 || used != 10)
        return std::nullopt;
    if (text.size() > 10) {
        int more = 0;
        const char* rest = text.c_str() + 10;
        if ((rest[0] != 'T' && rest[0] != ' ') ||
            (std::sscanf(rest + 1, "%2d:%2d%n:%2d%n", &t.tm_hour, &t.tm_min, &more, &t.tm_sec, &more) < 2) ||
            rest[1 + more] != '\0')
            return std::nullopt;
    }
    if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 59)
        return std::nullopt;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    return ::timegm(&t);
}

// Parses the command line; nullopt after --help. A mistake is a Failure.
std::optional<Options> parse(const Arguments& args)
{
    const options::Parsed parsed = options::parse(args, MakeOptions);
    if (!parsed.ok())
        fail(parsed.error + " (see selfx make --help)");
    if (parsed.has("help"))
        return std::nullopt;
    Options o;
    bool have_out = false;
    std::vector<std::string> arguments;  // after OUT.EXE, as given
    std::string coding_option;           // the first one that codes inputs
    for (const options::Item& item : parsed.items) {
        const std::string& v = item.value;
        const bool from_option = item.is("quiet") || item.is("from") || item.is("offset") || item.is("password") ||
                                 item.is("force");
        if (item.option && !from_option && coding_option.empty())
            coding_option = std::string("--") + item.option->name;
        if (!item.option && have_out)
            arguments.push_back(v);
        if (!item.option) {
            if (!have_out) {
                o.out = v;
                have_out = true;
                continue;
            }
            // NAME=PATH, where NAME holds no '/' (so ./A=B is a file of that name).
            const size_t equals = v.find('=');
            if (equals != std::string::npos && equals > 0 && v.find('/') > equals && equals + 1 < v.size())
                o.inputs.push_back({v.substr(equals + 1), v.substr(0, equals), false});
            else
                o.inputs.push_back({v, "", false});
        } else if (item.is("directory")) {
            o.inputs.push_back({v, "", true});
        } else if (item.is("exclude")) {
            o.excludes.push_back(v);
        } else if (item.is("method")) {
            o.method.reset();
            if (const uint8_t named = format::method_named(v.c_str()))
                o.method = named;
            if (!o.method && v.size() == 1 && writer::can_write(v[0] - '0'))
                o.method = static_cast<uint8_t>(v[0] - '0');
            if (!o.method)
                fail("--method takes 1, 2, 3, 4, 5, 6, 8, 9, store, pack, squeeze, crunch or squash, not '" + v + "'");
        } else if (item.is("password")) {
            writer::PasswordKey k = writer::password_key(v);
            if (!k.ok())
                fail("the password " + k.why);
            o.key = k.key;
            o.from_options.password = codepage::utf8_to_cp437(v).value_or("");
        } else if (item.is("date")) {
            o.latest = moment(v);
            if (!o.latest)
                fail("--date takes @SECONDS or YYYY-MM-DD[THH:MM[:SS]], not '" + v + "'");
        } else if (item.is("archive-only")) {
            o.archive_only = true;
        } else if (item.is("quiet")) {
            o.quiet = true;
        } else if (item.is("from")) {
            o.from = v;
        } else if (item.is("offset")) {
            o.from_options.offset = tool::parse_offset(v);
            if (!o.from_options.offset)
                fail("--offset takes a byte offset (decimal, or 0x hex), not '" + v + "'");
        } else if (item.is("force")) {
            o.from_options.force = true;
        }
    }
    if (o.from) {
        if (o.from->empty())
            fail("--from names no FILE (see selfx make --help)");
        if (!coding_option.empty())
            fail(coding_option + " does not go with --from, which takes the archive as it is (see selfx make --help)");
        if (!arguments.empty())
            fail("'" + arguments[0] + "' is one input too many: --from FILE takes the archive in FILE (see selfx make --help)");
        if (!have_out)
            fail("usage: selfx make [options] OUT.EXE --from FILE (see selfx make --help)");
    } else if (o.from_options.offset) {
        fail("--offset goes with --from FILE (see selfx make --help)");
    } else if (o.from_options.force) {
        fail("--force goes with --from FILE (see selfx make --help)");
    }
    if (o.out.empty() && have_out)
        fail("the output name is empty");
    if (o.from)
        return o;
    if (!have_out || o.inputs.empty())
        fail("usage: selfx make [options] OUT.EXE INPUT... (see selfx make --help)");
    if (o.out.empty())
        fail("the output name is empty");
    return o;
}

// SOURCE_DATE_EPOCH, when --date did not say: malformed, it is an error, as the
// reproducible-builds convention asks.
void take_source_date_epoch(Options& o)
{
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    if (!o.latest && epoch && *epoch) {
        const std::string text = epoch;
        if (text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
            throw Failure{"SOURCE_DATE_EPOCH: '" + text + "' is not a number of seconds since 1970"};
        o.latest = static_cast<std::time_t>(std::strtoll(epoch, nullptr, 10));
    }
    if (o.latest) {
        // Dates in UTC: the same bytes in every time zone.
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
}

int make(const Arguments& args)
{
    std::optional<Options> options;
    try {
        options = parse(args);
    } catch (const Failure& f) {
        std::fprintf(stderr, "selfx make: %s\n", tool::shown_text(f.message).c_str());
        return 2;
    }
    if (!options) {
        std::fputs(MakeUsage, stdout);
        return 0;
    }
    const Options& o = *options;
    if (o.from) {
        options->from_options.quiet = o.quiet;
        return make_from(o.out, *o.from, o.from_options);
    }
    try {
        take_source_date_epoch(*options);
        tool::OutputFile output(o.out);
        const Context context{o, {output.target(), output.temp()}};
        const std::vector<Item> items = collect(context);
        Totals totals;
        output.write(build(o, items, output.is_stream() && output.target().empty(), totals));
        if (!o.quiet)
            std::fprintf(stderr, "%s: %zu file%s, %llu -> %llu bytes (%s)%s\n", tool::shown_text(o.out).c_str(), totals.files,
                         totals.files == 1 ? "" : "s", static_cast<unsigned long long>(totals.original),
                         static_cast<unsigned long long>(totals.coded),
                         tool::ratio_text(totals.coded, totals.original).c_str(),
                         o.archive_only ? ", bare archive" : "");
    } catch (const Failure& f) {
        std::fprintf(stderr, "selfx make: %s\n", tool::shown_text(f.message).c_str());
        return 1;
    } catch (const tool::OutputError& e) {
        std::fprintf(stderr, "selfx make: %s\n", tool::shown_text(e.what()).c_str());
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
