// selfx make: files and folders into a self-extracting file (or a bare archive).
// Everything is read, checked and coded before the output is touched; the output is
// written to a temporary file beside it and renamed into place, so a failure never
// leaves a partial file under the output's name.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

#include "platform/host/far_memory.h"
#include "codepage/code_page.h"
#include "platform/host/machine.h"
#include "tool/commands.h"
#include "writer/container.h"
#include "writer/dos_names.h"
#include "writer/large_buffer.h"
#include "writer/method_choice.h"
#include "writer/progress.h"
#include "writer/report.h"
#include "writer/stub_image.h"

namespace fs = std::filesystem;

namespace {

const char MakeUsage[] =
    "usage: selfx make [options] OUT.EXE PATH...\n"
    "       selfx make OUT.EXE --from FILE\n"
    "\n"
    "Builds a self-extracting DOS program, OUT.EXE, from the files and folders named.\n"
    "Files become entries in the order given. A folder becomes a subdirectory entry\n"
    "holding its files (sorted by name); folders inside it are refused, since the\n"
    "stub keeps one level of subdirectories. Every name must be a DOS 8.3 name; names\n"
    "are stored in upper case, in code page 437. Dates and times come from the files'\n"
    "modification times (local time). The same inputs with the same dates give the\n"
    "same bytes.\n"
    "\n"
    "options:\n"
    "  --method M       code every file with method M: 1 stored (short header),\n"
    "                   2 stored, 3 packed, 4 squeezed, 5 crunched (12-bit),\n"
    "                   6 crunched (12-bit, with runs), 8 crunched (9 to 12 bits),\n"
    "                   9 squashed; by number, or by the name store, pack, squeeze,\n"
    "                   crunch (8) or squash. Without it, methods 2, 3, 4, 8 and 9 are all\n"
    "                   tried on each file and the smallest result kept, ties going\n"
    "                   to the lower method.\n"
    "  --password P     encipher every entry's data with P (at most 32 bytes, no\n"
    "                   blanks); the files then extract only with /G P. The cipher\n"
    "                   hides the data from a casual look: it does not protect it.\n"
    "  --archive-only   write the bare archive, without the stub in front\n"
    "                   (cat SELFX.EXE ARCHIVE > OUT.EXE makes the program later)\n"
    "  --quiet          no progress bar, no progress lines and no summary\n"
    "  --from FILE      instead of PATHs: the archive found in FILE (bare, or behind\n"
    "                   any stub; --offset N says where it starts), unchanged, behind\n"
    "                   the selfx stub, so that an old file runs with this stub\n"
    "  --help           this text\n"
    "\n"
    "Each file gets one line on standard error: its name, the method chosen, the\n"
    "original and coded sizes and the ratio (coded size as a percentage of the\n"
    "original). When standard error is a terminal and the files come to more than\n"
    "1 MB, a bar on one line shows the progress while they are coded. The exit\n"
    "status is 0 on success, 1 when an input or the output fails (nothing is\n"
    "written then), 2 for a wrong command line.\n";

constexpr uint64_t LargestFile = 0xFFFFFFFFull;
// Inputs larger than this in all get a progress bar on a terminal.
constexpr uint64_t BarThreshold = 1 << 20;
// The stub reads a compressed size with its top bit set as no data at all.
constexpr uint64_t LargestCoded = 0x7FFFFFFFull;

struct Options {
    std::optional<uint8_t> method;
    writer::Bytes key;
    bool archive_only = false;
    bool quiet = false;
    std::string out;
    std::vector<std::string> paths;
};

struct Failure {
    std::string message;
};

[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

struct Item {
    fs::path path;
    std::string name; // as stored
    writer::DosStamp stamp;
    bool folder = false;
    std::vector<Item> files; // a folder's files, in stored-name order
    uint64_t size = 0;       // a file's size when it was found
};

writer::DosStamp stamp_of(const fs::path& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        fail(path.string() + ": " + std::strerror(errno));
    return writer::dos_stamp(st.st_mtime);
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

std::string stored_name(const fs::path& path)
{
    const std::string base = base_name(path);
    writer::DosName n = writer::dos_name(base);
    if (!n.ok())
        fail(path.string() + ": the name '" + base + "' " + n.why + "; rename it to a DOS 8.3 name");
    return n.name;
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

bool is_output(const fs::path& path, const fs::path& out)
{
    std::error_code ec;
    return fs::equivalent(path, out, ec);
}

Item file_item(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        fail(path.string() + ": not a regular file");
    return {path, stored_name(path), stamp_of(path), false, {}, fs::file_size(path, ec)};
}

Item folder_item(const fs::path& path, const fs::path& out)
{
    Item folder{path, stored_name(path), stamp_of(path), true, {}};
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec)
        fail(path.string() + ": " + ec.message());
    for (const fs::directory_entry& child : it) {
        if (child.is_directory(ec))
            fail(child.path().string() + ": a folder inside a folder; the stub keeps only one level of "
                                         "subdirectories, so give its files or move it up a level");
        if (is_output(child.path(), out))
            continue; // a previous build of this very output
        folder.files.push_back(file_item(child.path()));
    }
    std::sort(folder.files.begin(), folder.files.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    NameCheck names;
    for (const Item& f : folder.files)
        names.add(f.name, f.path);
    return folder;
}

std::vector<Item> collect(const Options& o)
{
    std::error_code ec;
    if (fs::is_directory(o.out, ec))
        fail(o.out + ": is a folder; name the file to write");
    std::vector<Item> items;
    NameCheck names;
    for (const std::string& p : o.paths) {
        std::error_code ec;
        fs::file_status status = fs::status(p, ec);
        if (ec || !fs::exists(status))
            fail(p + ": no such file or folder");
        if (is_output(p, o.out))
            fail(p + ": is the output file itself");
        items.push_back(fs::is_directory(status) ? folder_item(p, o.out) : file_item(p));
        names.add(items.back().name, items.back().path);
    }
    return items;
}

// A file's bytes, in memory that is not filled with zeros first only to be read over.
struct FileBytes {
    writer::LargeBuffer<uint8_t> bytes;
    size_t size = 0;
    writer::ByteView view() const { return {bytes.data(), size}; }
};

FileBytes read_file(const fs::path& path)
{
    std::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    if (ec)
        fail(path.string() + ": " + ec.message());
    if (size > LargestFile)
        fail(path.string() + ": larger than the 4 GiB an entry can hold");
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        fail(path.string() + ": cannot be read: " + std::strerror(errno));
    FileBytes file{writer::LargeBuffer<uint8_t>(size), 0};
    file.size = std::fread(file.bytes.data(), 1, size, in);
    // A file that grew since its size was taken is read to its end all the same.
    writer::Bytes more;
    for (int c; !std::ferror(in) && (c = std::fgetc(in)) != EOF;)
        more.push_back(static_cast<uint8_t>(c));
    const bool bad = std::ferror(in) != 0;
    std::fclose(in);
    if (bad)
        fail(path.string() + ": read error");
    if (!more.empty()) {
        FileBytes grown{writer::LargeBuffer<uint8_t>(file.size + more.size()), file.size + more.size()};
        std::copy_n(file.bytes.data(), file.size, grown.bytes.data());
        std::copy(more.begin(), more.end(), grown.bytes.data() + file.size);
        file = std::move(grown);
    }
    if (file.size > LargestFile)
        fail(path.string() + ": larger than the 4 GiB an entry can hold");
    return file;
}

uint64_t total_size(const std::vector<Item>& items)
{
    uint64_t total = 0;
    for (const Item& item : items)
        total += item.folder ? total_size(item.files) : item.size;
    return total;
}

struct Totals {
    size_t files = 0;
    uint64_t original = 0;
    uint64_t coded = 0;
    uint64_t found = 0; // the bytes of the files coded so far, as found, for the bar
};

void add_file(writer::ArchiveWriter& archive, const Item& item, const Options& o, const char* indent, Totals& totals,
              writer::ProgressBar& bar)
{
    const FileBytes file = read_file(item.path);
    const writer::ByteView data = file.view();
    // The CRC of a large file is taken on a thread of its own while the file is coded,
    // by the fold the stub's host build takes it with.
    const auto policy = data.size() >= 64 * 1024 ? std::launch::async : std::launch::deferred;
    std::future<uint16_t> crc = std::async(policy, [&data] {
        return far::crc16_folded(data.data(), static_cast<uint32_t>(data.size()), 0);
    });
    const std::string shown = codepage::cp437_to_utf8(item.name);
    bar.update(totals.found, shown);
    writer::Encoded coded = writer::encode_entry(data, o.method, [&](size_t done, size_t total) {
        bar.update(totals.found + item.size * done / total, shown);
    });
    totals.found += item.size;
    if (coded.data.size() > LargestCoded)
        fail(item.path.string() + ": coded, it is larger than the 2 GiB the stub can read");
    bar.erase();
    if (!o.quiet)
        std::fprintf(stderr, "%s%-*s  %-11s  %10zu -> %10zu  %4s\n", indent,
                     16 - static_cast<int>(std::strlen(indent)), codepage::cp437_to_utf8(item.name).c_str(),
                     writer::method_name(coded.method).c_str(), data.size(), coded.data.size(),
                     writer::ratio_text(coded.data.size(), data.size()).c_str());
    totals.files += 1;
    totals.original += data.size();
    totals.coded += coded.data.size();
    archive.add_file(item.name, coded.method, std::move(coded.data), crc.get(), static_cast<uint32_t>(data.size()),
                     item.stamp);
}

std::vector<writer::Bytes> build(const Options& o, const std::vector<Item>& items, Totals& totals)
{
    writer::Bytes exe;
    if (!o.archive_only) {
        exe = writer::built_stub();
        const std::string program = base_name(o.out);
        const std::string dos = writer::dos_upper(codepage::utf8_to_cp437(program).value_or(program));
        if (!writer::set_program_name(exe, dos))
            fail(o.out + ": the name is too long for the stub's built-in program name (75 bytes)");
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

void write_output(const std::string& out, const std::vector<writer::Bytes>& pieces)
{
    const fs::path target(out);
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        fail(out + ": cannot write in " + folder.string() + ": " + std::strerror(errno));
    // The pieces go out as they are, many to a call.
    std::vector<iovec> left;
    for (const writer::Bytes& p : pieces)
        if (!p.empty())
            left.push_back({const_cast<uint8_t*>(p.data()), p.size()});
    for (size_t at = 0; at < left.size();) {
        const ssize_t n = ::writev(fd, left.data() + at, static_cast<int>(std::min<size_t>(left.size() - at, IOV_MAX)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string why = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            fail(out + ": write failed: " + why);
        }
        // Past the pieces written whole, into the one written in part.
        for (size_t done = static_cast<size_t>(n); done != 0;) {
            const size_t step = std::min(done, left[at].iov_len);
            left[at].iov_base = static_cast<uint8_t*>(left[at].iov_base) + step;
            left[at].iov_len -= step;
            done -= step;
            if (left[at].iov_len == 0)
                ++at;
        }
    }
    // mkstemp makes the file private; the output is an ordinary file.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::close(fd) != 0 || ::rename(temp.c_str(), out.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        fail(out + ": cannot be written: " + why);
    }
}

// Parses the command line; nullopt after --help. Throws a usage error as a Failure
// with the text "usage:" in front.
std::optional<Options> parse(const Arguments& args)
{
    Options o;
    size_t at = 0;
    auto usage = [](const std::string& message) { fail("usage: " + message); };
    auto value = [&](const std::string& option) -> std::string {
        const std::string& a = args[at];
        if (a.size() > option.size() && a[option.size()] == '=')
            return a.substr(option.size() + 1);
        if (at + 1 >= args.size())
            usage(option + " needs a value");
        return args[++at];
    };
    auto is_option = [&](const std::string& option) {
        const std::string& a = args[at];
        return a == option || (a.rfind(option + "=", 0) == 0);
    };
    for (; at < args.size(); ++at) {
        const std::string& a = args[at];
        if (a == "--help" || a == "-h")
            return std::nullopt;
        if (a == "--") {
            ++at;
            break;
        }
        if (is_option("--method")) {
            static const std::pair<const char*, uint8_t> names[] = {
                {"store", 2}, {"stored", 2}, {"pack", 3}, {"packed", 3}, {"squeeze", 4}, {"squeezed", 4},
                {"crunch", 8}, {"crunched", 8}, {"squash", 9}, {"squashed", 9}};
            const std::string m = value("--method");
            for (const auto& [name, number] : names)
                if (m == name)
                    o.method = number;
            if (!o.method && m.size() == 1 && writer::can_write(m[0] - '0'))
                o.method = static_cast<uint8_t>(m[0] - '0');
            if (!o.method)
                usage("--method takes 1, 2, 3, 4, 5, 6, 8, 9, store, pack, squeeze, crunch or squash, not '" + m + "'");
        } else if (is_option("--password")) {
            const std::string p = value("--password");
            writer::PasswordKey k = writer::password_key(p);
            if (!k.ok())
                usage("the password " + k.why);
            o.key = k.key;
        } else if (a == "--archive-only") {
            o.archive_only = true;
        } else if (a == "--quiet" || a == "-q") {
            o.quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            usage("unknown option '" + a + "' (see selfx make --help)");
        } else {
            break;
        }
    }
    if (args.size() - at < 2)
        usage("selfx make [options] OUT.EXE PATH... (see selfx make --help)");
    o.out = args[at++];
    if (o.out.empty())
        usage("the output name is empty");
    o.paths.assign(args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
    return o;
}

} // namespace

int make_command(const Arguments& args)
{
    if (const std::optional<int> from = make_from_command(args))
        return *from;
    std::optional<Options> options;
    try {
        options = parse(args);
    } catch (const Failure& f) {
        std::fprintf(stderr, "selfx make: %s\n", f.message.c_str());
        return 2;
    }
    if (!options) {
        std::fputs(MakeUsage, stdout);
        return 0;
    }
    const Options& o = *options;
    try {
        const std::vector<Item> items = collect(o);
        Totals totals;
        write_output(o.out, build(o, items, totals));
        if (!o.quiet)
            std::fprintf(stderr, "%s: %zu file%s, %llu -> %llu bytes (%s)%s\n", o.out.c_str(), totals.files,
                         totals.files == 1 ? "" : "s", static_cast<unsigned long long>(totals.original),
                         static_cast<unsigned long long>(totals.coded),
                         writer::ratio_text(totals.coded, totals.original).c_str(),
                         o.archive_only ? ", bare archive" : "");
    } catch (const Failure& f) {
        std::fprintf(stderr, "selfx make: %s\n", f.message.c_str());
        return 1;
    }
    return 0;
}
