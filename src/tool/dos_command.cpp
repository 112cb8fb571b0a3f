// selfx dos: a program run under DOSBox, headless, with the current folder as drive C:.
// Two resident helpers go first (tools/): FLUSHOUT.COM, so that the program's console
// output reaches us while it runs and is shown as it comes, and KEYFEED.COM, which
// types the keys given on standard input and says when the program asks for one more.
// The program's exit status becomes ours.
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "format/names.h"
#include "tool/commands.h"
#include "tool/options.h"

extern const unsigned char KEYFEEDCom[];
extern const size_t KEYFEEDComSize;
extern const unsigned char FLUSHOUTCom[];
extern const size_t FLUSHOUTComSize;

namespace fs = std::filesystem;

namespace {

const char DosUsage[] =
    "usage: selfx dos [options] FILE.EXE [stub arguments...]\n"
    "\n"
    "Runs a DOS program, such as a self-extracting file, under DOSBox without a\n"
    "window: the current folder is drive C: and the current drive, the program's\n"
    "console output is shown as it comes, and selfx exits with its exit status.\n"
    "FILE.EXE may lie outside the current folder; its folder is then drive D:.\n"
    "Options come before FILE.EXE; what follows it is the program's command line.\n"
    "\n"
    "The keys the program reads come from standard input, as selfx run takes them\n"
    "(at most 1,024; a line end is Enter), so  printf 'y\\r' | selfx dos X.EXE\n"
    "answers the overwrite question. When the program waits for a key and none is\n"
    "left (standard input is a terminal, or used up), DOSBox is stopped at once.\n"
    "\n"
    "  -t, --timeout SECONDS   stop DOSBox after this long (default 600)\n"
    "  -h, --help              this text\n"
    "\n"
    "Exit status: the program's; 124 when stopped at the timeout, 125 when stopped\n"
    "because the program waited for a key, 126 when FILE.EXE is no DOS program or\n"
    "did not run, 2 for a wrong command line.\n"
    "\n"
    "Needs DOSBox: on Debian, sudo apt-get install dosbox\n";

const std::vector<options::Option> DosOptions = {{"timeout", 't', true}, {"help", 'h', false}};

constexpr int TimedOut = 124;
constexpr int WaitedForKey = 125;
constexpr int CannotRun = 126;
constexpr size_t KeysMax = 1024;

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        fs::path candidate = fs::path(dirs.substr(at, end - at)) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// A DOS name for a host file name: DOSBox shows names that are not 8.3 in short form,
// so the file is reached through a copy with a plain name when need be. DOSBox takes a
// host name's bytes as they are, so ASCII alone; and the name goes into a batch file,
// where % begins a variable.
bool is_short_name(const std::string& name)
{
    for (unsigned char c : name)
        if (c >= 0x80 || c == '%')
            return false;
    return format::dos_name_fault(reinterpret_cast<const uint8_t*>(name.data()), static_cast<uint32_t>(name.size())) ==
           format::NameFault::None;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Why DOS would not run the file, or nothing when it would.
std::optional<std::string> not_runnable(const fs::path& exe)
{
    const std::string extension = upper(exe.extension().string());
    if (extension != ".EXE" && extension != ".COM")
        return "not a DOS program: DOS runs .EXE and .COM files";
    std::ifstream in(exe, std::ios::binary);
    char signature[2] = {};
    in.read(signature, 2);
    const bool mz = in.gcount() == 2 && ((signature[0] == 'M' && signature[1] == 'Z') ||
                                         (signature[0] == 'Z' && signature[1] == 'M'));
    if (extension == ".EXE" && !mz)
        return "not a DOS program (no MZ header)";
    std::error_code ec;
    if (!mz && fs::file_size(exe, ec) > 0xFF00)
        return "too large for a .COM program (at most 65,280 bytes)";
    return std::nullopt;
}

// The keys on standard input, unless it is a terminal: Enter for each line end.
std::string keys_from_stdin()
{
    std::string keys;
    if (::isatty(STDIN_FILENO))
        return keys;
    char c;
    bool after_cr = false;
    while (keys.size() < KeysMax && ::read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n' && after_cr) {
            after_cr = false;
            continue;
        }
        after_cr = c == '\r';
        keys += c == '\n' ? '\r' : c;
    }
    return keys;
}

void write_file(const fs::path& path, const void* bytes, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
}

// The signal that asked us to stop, 0 while none has.
volatile std::sig_atomic_t StopSignal = 0;
extern "C" void note_signal(int signal) { StopSignal = signal; }

// The work folder, removed on every way out.
struct WorkFolder {
    fs::path path;
    ~WorkFolder() { remove(); }
    void remove()
    {
        std::error_code ec;
        if (!path.empty())
            fs::remove_all(path, ec);
        path.clear();
    }
};

} // namespace

int dos_command(const Arguments& args)
{
    const options::Parsed parsed = options::parse(args, DosOptions, options::Order::BeforeArguments);
    if (!parsed.ok()) {
        std::fprintf(stderr, "selfx dos: %s (see selfx dos --help)\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.has("help")) {
        std::fputs(DosUsage, stdout);
        return 0;
    }
    int timeout = 600;
    for (const options::Item& item : parsed.items) {
        if (!item.is("timeout"))
            continue;
        const std::string& value = item.value;
        char* end = nullptr;
        const long seconds = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || seconds < 1 || seconds > 0x7FFFFFFF) {
            std::fprintf(stderr, "selfx dos: --timeout takes a number of seconds, not '%s'\n", value.c_str());
            return 2;
        }
        timeout = static_cast<int>(seconds);
    }
    const Arguments rest = parsed.arguments();
    if (rest.empty()) {
        std::fputs("selfx dos: usage: selfx dos [options] FILE.EXE [stub arguments...] (see selfx dos --help)\n",
                   stderr);
        return 2;
    }
    const std::optional<std::string> tail = command_tail(rest, 1, "dos");
    if (!tail)
        return 2;
    const fs::path exe = fs::absolute(rest[0]);
    if (!fs::is_regular_file(exe)) {
        std::fprintf(stderr, "selfx dos: %s: no such file\n", rest[0].c_str());
        return CannotRun;
    }
    if (const std::optional<std::string> why = not_runnable(exe)) {
        std::fprintf(stderr, "selfx dos: %s: %s\n", rest[0].c_str(), why->c_str());
        return CannotRun;
    }
    if (!on_path("dosbox")) {
        std::fputs("selfx dos: DOSBox is not installed. On Debian: sudo apt-get install dosbox\n", stderr);
        return CannotRun;
    }
    const std::string keys = keys_from_stdin();

    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(s, note_signal);
    WorkFolder work;
    std::string pattern = (fs::temp_directory_path() / "selfx-dos-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "selfx dos: cannot make a work folder in %s\n", fs::temp_directory_path().c_str());
        return CannotRun;
    }
    work.path = pattern;
    const fs::path e = work.path / "e";
    fs::create_directories(e);
    const fs::path cwd = fs::current_path();
    std::string program;
    std::string mounts = "mount c \"" + cwd.string() + "\"\n";
    const fs::path relative = fs::relative(exe, cwd);
    if (!relative.empty() && *relative.begin() != ".." && relative.parent_path().empty() &&
        is_short_name(exe.filename().string())) {
        program = "C:\\" + upper(exe.filename().string());
    } else if (is_short_name(exe.filename().string())) {
        mounts += "mount d \"" + exe.parent_path().string() + "\"\n";
        program = "D:\\" + upper(exe.filename().string());
    } else {
        fs::create_directories(work.path / "d");
        const std::string name = upper(exe.extension().string()) == ".COM" ? "PROGRAM.COM" : "PROGRAM.EXE";
        fs::copy_file(exe, work.path / "d" / name);
        mounts += "mount d \"" + (work.path / "d").string() + "\"\n";
        program = "D:\\" + name;
    }
    mounts += "mount e \"" + e.string() + "\"\n";
    write_file(e / "KEYFEED.COM", KEYFEEDCom, KEYFEEDComSize);
    write_file(e / "FLUSHOUT.COM", FLUSHOUTCom, FLUSHOUTComSize);
    write_file(e / "KEYS.TXT", keys.data(), keys.size());

    // The exit status, exactly: DOS batch files only test "at least N".
    {
        std::ofstream bat(e / "RUN.BAT", std::ios::binary);
        // In a batch file % starts a variable; %% is the % the user typed.
        std::string typed;
        for (char c : *tail)
            typed += c == '%' ? std::string("%%") : std::string(1, c);
        bat << "@echo off\r\nE:\\FLUSHOUT.COM\r\nE:\\KEYFEED.COM @E:\\KEYS.TXT E:\\WAITING.TXT\r\nc:\r\n"
            << program << typed << " > E:\\OUT.TXT\r\n";
        for (int n = 255; n >= 0; --n)
            bat << "if errorlevel " << n << " goto s" << n << "\r\n";
        for (int n = 0; n < 256; ++n)
            bat << ":s" << n << "\r\necho " << n << " > E:\\RC.TXT\r\ngoto done\r\n";
        bat << ":done\r\n";
    }
    {
        std::ofstream conf(work.path / "run.conf");
        conf << "[sdl]\nfullscreen=false\n[cpu]\ncycles=fixed 100000\n[mixer]\nnosound=true\n"
                "[speaker]\npcspeaker=false\n[dos]\nkeyboardlayout=none\n[autoexec]\n"
             << mounts << "call E:\\RUN.BAT\nexit\n";
    }

    const pid_t child = ::fork();
    if (child == 0) {
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(s, SIG_DFL);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        const std::string conf = (work.path / "run.conf").string();
        ::execlp("dosbox", "dosbox", "-conf", conf.c_str(), "-noconsole", "-exit", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (child < 0) {
        std::fputs("selfx dos: cannot start DOSBox\n", stderr);
        return CannotRun;
    }
    // The console output as it comes, until DOSBox ends or is stopped.
    const auto started = std::chrono::steady_clock::now();
    std::uintmax_t shown = 0;
    auto show_new_output = [&] {
        std::ifstream out(e / "OUT.TXT", std::ios::binary);
        if (!out)
            return;
        out.seekg(static_cast<std::streamoff>(shown));
        char buffer[4096];
        while (out.read(buffer, sizeof buffer) || out.gcount() > 0) {
            std::fwrite(buffer, 1, static_cast<size_t>(out.gcount()), stdout);
            shown += static_cast<std::uintmax_t>(out.gcount());
        }
        std::fflush(stdout);
    };
    enum class End { Finished, TimedOut, WaitedForKey, Signalled } end = End::Finished;
    int wstatus = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &wstatus, WNOHANG);
        show_new_output();
        if (done == child)
            break;
        std::error_code ec;
        if (StopSignal != 0)
            end = End::Signalled;
        else if (fs::exists(e / "WAITING.TXT", ec))
            end = End::WaitedForKey;
        else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(timeout))
            end = End::TimedOut;
        if (end != End::Finished) {
            ::kill(child, SIGKILL); // DOSBox ignores SIGTERM inside a DOS call
            ::waitpid(child, &wstatus, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    show_new_output();
    switch (end) {
    case End::Signalled: {
        const int signal = StopSignal;
        work.remove();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return 128 + signal;
    }
    case End::WaitedForKey:
        std::fprintf(stderr, "\nselfx dos: %s waits for a key and none is left: give its keys on standard input "
                             "(printf 'y\\r' | selfx dos ...), or /R to overwrite without asking\n",
                     rest[0].c_str());
        return WaitedForKey;
    case End::TimedOut:
        std::fprintf(stderr, "\nselfx dos: stopped DOSBox after %d seconds\n", timeout);
        return TimedOut;
    case End::Finished:
        break;
    }
    std::ifstream rc(e / "RC.TXT");
    int status = 0;
    if (!(rc >> status)) {
        std::fprintf(stderr, "selfx dos: %s: DOSBox ended without running the program\n", rest[0].c_str());
        return CannotRun;
    }
    return status;
}
