// selfx extract on arbitrary archives, in-process, writing to disk: each input gets a
// fresh output folder in a scratch root that holds sentinels beside and above it, and
// may find symbolic links there that lead out (to a folder, to a file, dangling), a
// file it must not overwrite unless told, and a folder in the way. Whatever the bytes
// and options, nothing outside the output folder is created, changed or removed, no
// link is followed out, a file kept is kept, no temporary file is left behind, and the
// status is one the manual lists.
//
// data[0]: bit 0 -L, bit 1 -j, bits 2-3 default (no terminal), -o, -n, default;
// bit 4 -d into a folder under the output folder; bit 5 the links, the kept file and
// the folder in the way are there; bits 6-7 the NAMEs given. data[1]: bit 0 -P,
// bit 1 -q. The rest is the archive file.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tool/commands.h"

namespace fs = std::filesystem;

namespace {

// Said where the sanitizers report, which -close_fd_mask keeps when it silences the
// messages of selfx extract.
[[noreturn]] void fail(const char* what, const std::string& path = "")
{
    const std::string said = std::string("property broken: ") + what + (path.empty() ? "" : ": ") + path;
    __sanitizer_report_error_summary(said.c_str());
    std::abort();
}

// The scratch root: sentinels above (ABOVE.TXT, ABOVE/), the archive, and work/ with
// sentinels beside (BESIDE.TXT, BESIDE/) and the output folder, work/out/.
const fs::path& root()
{
    static const fs::path path = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        // libFuzzer ends without running atexit handlers: roots of runs that are over
        // go now.
        const std::string prefix = "selfx-extract-fuzz-";
        for (const auto& e : fs::directory_iterator(base)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) == 0 && ::kill(std::atoi(name.c_str() + prefix.size()), 0) != 0 && errno == ESRCH)
                fs::remove_all(e.path());
        }
        const fs::path p = base / (prefix + std::to_string(::getpid()));
        fs::remove_all(p);
        fs::create_directories(p / "ABOVE");
        fs::create_directories(p / "work" / "BESIDE");
        for (const char* file : {"ABOVE.TXT", "ABOVE/KEEP.TXT", "work/BESIDE.TXT", "work/BESIDE/KEEP.TXT"})
            std::ofstream(p / file) << "sentinel\n";
        return p;
    }();
    return path;
}

// What each path under the root, but the output folder, is: its kind, and for a
// file or link what any change would touch.
std::map<std::string, std::string> listing(const fs::path& out)
{
    std::map<std::string, std::string> seen;
    for (auto it = fs::recursive_directory_iterator(root()); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == out) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0)
            fail("a path vanished while listed", it->path());
        std::string what = std::to_string(st.st_mode);
        if (!S_ISDIR(st.st_mode)) // a folder's own times change as out/ comes and goes
            what += " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                    std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " " +
                    std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec);
        seen[it->path().lexically_relative(root()).string()] = what;
    }
    return seen;
}

std::string stat_of(const fs::path& p)
{
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0)
        return "none";
    return std::to_string(st.st_mode) + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

// Links that lead out of the folder, a file to keep and a folder in the way, each in
// both cases, as -L may name it.
void place_traps(const fs::path& folder)
{
    for (const char* sub : {"SUB", "sub"})
        fs::create_symlink(root() / "work" / "BESIDE", folder / sub);
    for (const char* file : {"F.TXT", "f.txt"})
        fs::create_symlink("../BESIDE.TXT", folder / file);
    for (const char* dangling : {"D.TXT", "d.txt"})
        fs::create_symlink(root() / "work" / "GONE.TXT", folder / dangling);
    for (const char* kept : {"E.TXT", "e.txt"})
        std::ofstream(folder / kept) << "kept\n";
    for (const char* in_the_way : {"G.TXT", "g.txt"})
        fs::create_directory(folder / in_the_way);
}

// A file extract writes under ".NAME.selfx-N" and renames: one still there was left
// behind. An entry's own name has at most 13 characters (a name field without its
// NUL), a temporary one more but for a rare short random part.
void require_no_temporary(const fs::path& out)
{
    for (auto it = fs::recursive_directory_iterator(out); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        size_t characters = 0;
        for (const unsigned char c : name)
            characters += (c & 0xC0) != 0x80;
        if (characters > 13 && name.find(".selfx-") != std::string::npos)
            fail("a temporary file was left behind", it->path());
    }
}

// The folder the fuzzer was started in, where it finds its inputs and writes its own.
int home()
{
    static const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd;
}

const std::vector<std::vector<std::string>> Selections = {
    {}, {"*.TXT"}, {"SUB/*.*", "F.TXT"}, {"?.*", "-x", "E*", "sub/*"},
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // No terminal: without -o or -n an existing file is kept, and nothing waits for a key.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0)
        std::abort();
    ::close(null);
    if (home() < 0)
        std::abort();
    (void)root();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 1 << 16)
        return 0;
    const uint8_t options = data[0], more = data[1];
    const fs::path archive = root() / "X.ARC";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data + 2), static_cast<std::streamsize>(size - 2));
    }
    const fs::path out = root() / "work" / "out";
    fs::create_directory(out);
    const bool into_folder = options & 16, traps = options & 32;
    const fs::path folder = into_folder ? out / "DEEP" / "ER" : out;
    if (traps) {
        fs::create_directories(folder);
        place_traps(folder);
    }

    Arguments args;
    if (options & 1)
        args.push_back("-L");
    if (options & 2)
        args.push_back("-j");
    const int overwrite = (options >> 2) & 3;
    if (overwrite == 1)
        args.push_back("-o");
    if (overwrite == 2)
        args.push_back("-n");
    if (into_folder)
        args.insert(args.end(), {"-d", "DEEP/ER"});
    if (more & 1)
        args.insert(args.end(), {"-P", "SECRET"});
    if (more & 2)
        args.push_back("-q");
    args.push_back(archive.string());
    const std::vector<std::string>& names = Selections[(options >> 6) & 3];
    args.insert(args.end(), names.begin(), names.end());

    const std::map<std::string, std::string> before = listing(out);
    const std::string kept = stat_of(folder / "E.TXT") + stat_of(folder / "e.txt");
    if (::chdir(out.c_str()) != 0)
        std::abort();
    const int status = extract_command(args);
    if (::fchdir(home()) != 0)
        std::abort();

    switch (status) {
    case 0: case 1: case 2: case 9: case 11: case 50: case 82: break;
    default: fail("a status the manual does not list (or a bad command line)");
    }
    if (listing(out) != before)
        fail("something outside the output folder was created, changed or removed");
    if (traps && overwrite != 1 && stat_of(folder / "E.TXT") + stat_of(folder / "e.txt") != kept)
        fail("an existing file was overwritten without -o");
    require_no_temporary(out);
    fs::remove_all(out);
    return 0;
}
