#include "tool/make_tree.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

#include "codepage/code_page.h"
#include "format/limits.h"
#include "os/os.h"
#include "tool/make_failure.h"
#include "tool/program_name.h"
#include "writer/dos_names.h"

namespace fs = std::filesystem;

namespace tool::make {

namespace {

// An entry's original size is a 32-bit field.
constexpr uint64_t LargestFile = 0xFFFFFFFFull;

// What the inputs are checked against while they are found.
struct Context {
    const Options& options;
    const std::vector<std::string>& output; // the file the output lands in and its temporary file
    std::vector<std::string>& bad_names;    // each told at the end of the walk, all at once
};

// Where a name was found: one given can be given another, one found in a folder left out.
enum class Place { Given, Found };

os::Status stat_of(const fs::path& path)
{
    const os::Status st = os::status(os::text_of(path));
    if (st.kind == os::Kind::Missing)
        fail(os::text_of(path) + ": " + std::strerror(errno));
    return st;
}

writer::DosStamp stamp_of(const os::Status& st, const Context& c)
{
    std::time_t when = static_cast<std::time_t>(st.mtime_seconds);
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
    return os::text_of(p.filename());
}

bool excluded(const fs::path& path, const Context& c)
{
    const std::string base = base_name(path);
    for (const std::string& glob : c.options.excludes) {
        const bool whole = glob.find('/') != std::string::npos;
        if (os::matches(glob, whole ? os::text_of(path, true) : base))
            return true;
    }
    return false;
}

// A word as typed to a shell: quoted where a shell would take it apart.
std::string shell_word(const std::string& text)
{
    bool plain = !text.empty();
    for (const unsigned char c : text)
        if (!(std::isalnum(c) || c >= 0x80 || std::strchr("_./=+,:@%-", c)))
            plain = false;
    if (plain)
        return text;
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// NAME=PATH under the DOS name closest to `base`, or nothing when there is none.
std::string renamed(const std::string& base, const fs::path& path)
{
    const DosParts parts = closest_dos_parts(base.substr(std::min(base.find_first_not_of('.'), base.size())));
    const std::string name = parts.extension.empty() ? parts.stem : parts.stem + "." + parts.extension;
    if (parts.stem.empty() || !writer::dos_name(name).ok())
        return "";
    return shell_word(name + "=" + os::text_of(path));
}

// The stored name, or empty with the mistake kept for the end of the walk.
std::string stored_name(const fs::path& path, const std::string& asked, Place place, const Context& c)
{
    const std::string base = asked.empty() ? base_name(path) : asked;
    writer::DosName n = writer::dos_name(base);
    if (n.ok())
        return n.name;
    const std::string other = renamed(base, path);
    std::string said = os::text_of(path) + ": the name '" + base + "' " + n.why + "; ";
    if (!asked.empty())
        said = asked + "=" + os::text_of(path) + ": the name '" + asked + "' " + n.why + "; give a DOS 8.3 name" +
               (other.empty() ? "" : ", such as " + other);
    else if (place == Place::Given)
        said += other.empty() ? "rename it" : "rename it, or store it under a DOS name with " + other;
    else // found in a folder: -x takes it out (NAME=PATH would add it, not rename it)
        said += "rename it, or leave it out with -x " + shell_word(base);
    c.bad_names.push_back(said);
    return "";
}

// Names must be unique among the entries at one level.
class NameCheck {
public:
    void add(const std::string& name, const fs::path& path)
    {
        if (name.empty()) // a name already told as wrong
            return;
        auto [at, fresh] = seen_.emplace(name, path);
        if (!fresh)
            fail("two entries would be named " + codepage::cp437_to_utf8(name) + ": " + os::text_of(at->second) + " and " +
                 os::text_of(path));
    }

private:
    std::map<std::string, fs::path> seen_;
};

bool is_output(const fs::path& path, const Context& c)
{
    for (const std::string& out : c.output) {
        std::error_code ec;
        if (!out.empty() && fs::equivalent(path, os::path_of(out), ec))
            return true;
    }
    return false;
}

// A size that cannot be stored is refused here, before any file is read.
Item file_item(const fs::path& path, const std::string& asked, Place place, const Context& c)
{
    const os::Status st = os::status(os::text_of(path));
    if (st.kind != os::Kind::Regular)
        fail(os::text_of(path) + ": not a regular file");
    const Found found = found_of(st);
    if (found.size > LargestFile)
        fail(os::text_of(path) + ": larger than the 4 GiB an entry can hold");
    const bool stored = c.options.method == writer::method::Stored || c.options.method == writer::method::StoredShort;
    if (stored && found.size > format::LargestCompressedSize)
        fail(os::text_of(path) + ": larger than the 2 GiB the stub can read, which a stored entry cannot be");
    return {path, stored_name(path, asked, place, c), stamp_of(st, c), false, {}, found};
}

// The items in a folder that are not left out, sorted by stored name.
std::vector<fs::path> children(const fs::path& folder, const Context& c)
{
    std::vector<fs::path> found;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        fail(os::text_of(folder) + ": " + ec.message());
    for (const fs::directory_entry& child : it)
        if (!excluded(child.path(), c) && !is_output(child.path(), c)) // not a previous build of this output
            found.push_back(child.path());
    std::sort(found.begin(), found.end()); // mistakes told in the same order on every machine
    return found;
}

void sort_by_name(std::vector<Item>& items)
{
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    NameCheck names;
    for (const Item& f : items)
        names.add(f.name, f.path);
}

Item folder_item(const fs::path& path, const std::string& asked, Place place, const Context& c)
{
    Item folder{path, stored_name(path, asked, place, c), stamp_of(stat_of(path), c), true, {}};
    for (const fs::path& child : children(path, c)) {
        std::error_code ec;
        if (fs::is_directory(child, ec))
            fail(os::text_of(child) + ": a folder inside a folder; the stub keeps only one level of "
                                  "subdirectories, so give its files, move it up a level, or pack it with -C");
        folder.files.push_back(file_item(child, "", Place::Found, c));
    }
    sort_by_name(folder.files);
    return folder;
}

Item item_of(const fs::path& path, const std::string& asked, Place place, const Context& c)
{
    std::error_code ec;
    return fs::is_directory(path, ec) ? folder_item(path, asked, place, c) : file_item(path, asked, place, c);
}

void check_input(const std::string& p, const Context& c)
{
    std::error_code ec;
    fs::file_status status = fs::status(os::path_of(p), ec);
    if (ec || !fs::exists(status))
        fail(p + ": no such file or folder");
    if (is_output(os::path_of(p), c))
        fail(p + ": is the output file itself");
}

} // namespace

namespace {

// The inputs' items in order, bad names kept in `bad_names`.
std::vector<Item> walk(const Context& c)
{
    std::vector<Item> items;
    for (const Input& input : c.options.inputs) {
        check_input(input.path, c);
        const fs::path path = os::path_of(input.path);
        if (!input.contents) {
            if (!excluded(path, c))
                items.push_back(item_of(path, input.name, Place::Given, c));
            continue;
        }
        std::error_code ec;
        if (!fs::is_directory(path, ec))
            fail(input.path + ": not a folder; -C takes a folder whose contents to pack");
        std::vector<Item> contents;
        for (const fs::path& child : children(path, c))
            contents.push_back(item_of(child, "", Place::Found, c));
        sort_by_name(contents);
        items.insert(items.end(), contents.begin(), contents.end());
    }
    return items;
}

} // namespace

std::vector<Item> collect(const Options& options, const std::vector<std::string>& output)
{
    std::vector<std::string> bad_names;
    const Context c{options, output, bad_names};
    std::vector<Item> items;
    try {
        items = walk(c);
    } catch (const Failure& f) { // the names told before it are told too
        bad_names.push_back(f.message);
    }
    if (!bad_names.empty())
        throw Failure{bad_names[0], {bad_names.begin() + 1, bad_names.end()}};
    NameCheck names;
    for (const Item& item : items)
        names.add(item.name, item.path);
    return items;
}

} // namespace tool::make
