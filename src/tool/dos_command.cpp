// selfx dos: a self-extracting file run under DOSBox, headless, with the current
// folder as drive C:. The stub's console output is shown as it comes and its exit
// status becomes ours.
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "tool/commands.h"

namespace fs = std::filesystem;

namespace {

const char DosUsage[] =
    "usage: selfx dos [--timeout SECONDS] FILE.EXE [stub arguments...]\n"
    "\n"
    "Runs a self-extracting file under DOSBox without a window: the current folder is\n"
    "drive C: and the current drive, the stub's console output is shown as it comes,\n"
    "and selfx exits with the stub's exit status. FILE.EXE may lie outside the current\n"
    "folder; its folder is then drive D:. DOSBox gives no keyboard here, so answer the\n"
    "overwrite question beforehand with /R, or extract into an empty folder.\n"
    "\n"
    "  --timeout SECONDS   stop DOSBox after this long (default 600); exit status 124\n"
    "\n"
    "Needs DOSBox: on Debian, sudo apt-get install dosbox\n";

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
// so the file is reached through a copy with a plain name when need be.
bool is_short_name(const std::string& name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
        return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.'))
            return false;
    return true;
}

std::string upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

int dos_command(const Arguments& args)
{
    size_t at = 0;
    int timeout = 600;
    for (; at < args.size(); ++at) {
        if (args[at] == "--help" || args[at] == "-h") {
            std::fputs(DosUsage, stdout);
            return 0;
        }
        if (args[at] == "--timeout") {
            if (at + 1 >= args.size()) {
                std::fputs("selfx dos: --timeout takes a number of seconds\n", stderr);
                return 2;
            }
            const std::string& value = args[++at];
            char* end = nullptr;
            const long seconds = std::strtol(value.c_str(), &end, 10);
            if (value.empty() || *end != '\0' || seconds < 1 || seconds > 0x7FFFFFFF) {
                std::fprintf(stderr, "selfx dos: --timeout takes a number of seconds, not '%s'\n", value.c_str());
                return 2;
            }
            timeout = static_cast<int>(seconds);
            continue;
        }
        break;
    }
    if (at >= args.size()) {
        std::fputs(DosUsage, stderr);
        return 2;
    }
    if (!on_path("dosbox")) {
        std::fputs("selfx dos: DOSBox is not installed. On Debian: sudo apt-get install dosbox\n", stderr);
        return 2;
    }
    fs::path exe = fs::absolute(args[at]);
    if (!fs::is_regular_file(exe)) {
        std::fprintf(stderr, "selfx dos: no file %s\n", args[at].c_str());
        return 2;
    }
    const std::optional<std::string> tail = command_tail(args, at + 1, "dos");
    if (!tail)
        return 2;

    fs::path work = fs::temp_directory_path() / ("selfx-dos-" + std::to_string(::getpid()));
    fs::create_directories(work / "e");
    fs::path cwd = fs::current_path();
    std::string program;
    std::string mounts = "mount c \"" + cwd.string() + "\"\n";
    fs::path relative = fs::relative(exe, cwd);
    if (!relative.empty() && *relative.begin() != ".." && relative.parent_path().empty() &&
        is_short_name(exe.filename().string())) {
        program = "C:\\" + upper(exe.filename().string());
    } else if (is_short_name(exe.filename().string())) {
        mounts += "mount d \"" + exe.parent_path().string() + "\"\n";
        program = "D:\\" + upper(exe.filename().string());
    } else {
        fs::create_directories(work / "d");
        fs::copy_file(exe, work / "d" / "PROGRAM.EXE");
        mounts += "mount d \"" + (work / "d").string() + "\"\n";
        program = "D:\\PROGRAM.EXE";
    }
    mounts += "mount e \"" + (work / "e").string() + "\"\n";

    // The exit status, exactly: DOS batch files only test "at least N".
    {
        std::ofstream bat(work / "e" / "RUN.BAT", std::ios::binary);
        // In a batch file % starts a variable; %% is the % the user typed.
        std::string typed;
        for (char c : *tail)
            typed += c == '%' ? std::string("%%") : std::string(1, c);
        bat << "@echo off\r\nc:\r\n" << program << typed << " > E:\\OUT.TXT\r\n";
        for (int n = 255; n >= 0; --n)
            bat << "if errorlevel " << n << " goto s" << n << "\r\n";
        for (int n = 0; n < 256; ++n)
            bat << ":s" << n << "\r\necho " << n << " > E:\\RC.TXT\r\ngoto done\r\n";
        bat << ":done\r\n";
    }
    {
        std::ofstream conf(work / "run.conf");
        conf << "[sdl]\nfullscreen=false\n[cpu]\ncycles=fixed 100000\n[mixer]\nnosound=true\n"
                "[speaker]\npcspeaker=false\n[autoexec]\n"
             << mounts << "call E:\\RUN.BAT\nexit\n";
    }

    pid_t child = ::fork();
    if (child == 0) {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::string conf = (work / "run.conf").string();
        ::execlp("dosbox", "dosbox", "-conf", conf.c_str(), "-noconsole", "-exit", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Show the console output while DOSBox runs.
    auto started = std::chrono::steady_clock::now();
    std::uintmax_t shown = 0;
    bool timed_out = false;
    auto show_new_output = [&] {
        std::ifstream out(work / "e" / "OUT.TXT", std::ios::binary);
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
    int wstatus = 0;
    for (;;) {
        pid_t done = ::waitpid(child, &wstatus, WNOHANG);
        show_new_output();
        if (done == child)
            break;
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(timeout)) {
            ::kill(child, SIGKILL); // DOSBox ignores SIGTERM inside a DOS call
            ::waitpid(child, &wstatus, 0);
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    show_new_output();
    int status = 124;
    if (!timed_out) {
        std::ifstream rc(work / "e" / "RC.TXT");
        if (!(rc >> status)) {
            std::fputs("selfx dos: DOSBox ended without running the program\n", stderr);
            status = 125;
        }
    } else {
        std::fprintf(stderr, "\nselfx dos: stopped DOSBox after %d seconds\n", timeout);
    }
    std::error_code ec;
    fs::remove_all(work, ec);
    return status;
}
