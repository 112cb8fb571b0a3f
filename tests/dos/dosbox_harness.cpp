#include "dosbox_harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifndef KEYFEED_COM_PATH
#error "KEYFEED_COM_PATH names the built key feeder"
#endif

namespace dosbox {

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_all(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Single quotes for the shell; none of our paths holds one, but refuse rather than guess.
std::string quoted(const fs::path& path)
{
    std::string s = path.string();
    if (s.find('\'') != std::string::npos)
        throw std::runtime_error("path with a quote: " + s);
    return "'" + s + "'";
}

// The work folder of one run, removed again when the run is over.
class WorkFolder {
public:
    WorkFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "selfx-dosbox-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a work folder under " + fs::temp_directory_path().string());
        path_ = pattern;
    }
    ~WorkFolder()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Batch lines are CR LF ended. The status is recorded by the errorlevel ladder: an
// "if errorlevel N" is true for every status of N and above, so each line brackets one
// value. `>>` because a redirect is performed even when its "if" is false.
std::string batch_file(const std::string& program, const std::string& tail, const std::string& keys)
{
    std::string bat = "@echo off\r\n";
    if (!keys.empty())
        bat += "D:\\KEYFEED.COM " + keys + "\r\n";
    bat += program + tail + " >D:\\OUT.TXT\r\n";
    for (int n = 0; n < 255; ++n)
        bat += "if errorlevel " + std::to_string(n) + " if not errorlevel " + std::to_string(n + 1) + " echo " +
               std::to_string(n) + " >>D:\\RC.TXT\r\n";
    bat += "if errorlevel 255 echo 255 >>D:\\RC.TXT\r\n";
    return bat;
}

std::string configuration(const fs::path& folder, const fs::path& work)
{
    // The autoexec stays short (DOSBox ignores one of more than about 4 KB); the
    // scenario itself is in RUN.BAT.
    return "[sdl]\nfullscreen=false\n"
           "[dosbox]\nmachine=svga_s3\nmemsize=16\n"
           "[cpu]\ncore=auto\ncycles=fixed 100000\n"
           "[mixer]\nnosound=true\n"
           "[speaker]\npcspeaker=false\n"
           "[dos]\nkeyboardlayout=none\n"
           "[autoexec]\n"
           "mount c \"" + folder.string() + "\"\n"
           "mount d \"" + work.string() + "\"\n"
           "c:\n"
           "call D:\\RUN.BAT\n"
           "exit\n";
}

void check_text(const std::string& what, const std::string& text)
{
    // The batch file carries the text: these bytes would end the line, redirect, pipe
    // or expand instead of reaching the program.
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '<' || c == '>' || c == '|' || c == '%' || c == '\0')
            throw std::runtime_error(what + " holds a byte a batch line cannot pass on: " + text);
}

} // namespace

fs::path dosbox_executable()
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / "dosbox";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

DosRun run_under_dosbox(const fs::path& folder, const std::string& program, const std::string& command_tail,
                        const DosOptions& options)
{
    const fs::path dosbox = dosbox_executable();
    if (dosbox.empty())
        throw std::runtime_error("DOSBox is not installed (no dosbox on PATH): run scripts/install-deps.sh");
    if (!command_tail.empty() && (command_tail.front() != ' ' || command_tail.back() == ' '))
        throw std::runtime_error("a command tail is empty or a blank and the arguments, with no blank at the end "
                                 "(DOSBox drops it): \"" + command_tail + "\"");
    if (command_tail.size() > 126)
        throw std::runtime_error("a command tail holds at most 126 bytes");
    check_text("the command tail", command_tail);
    check_text("the keys", options.keys);
    if (options.keys.find(' ') != std::string::npos)
        throw std::runtime_error("the keys hold a blank, which DOSBox may drop from the end of the line");

    WorkFolder work;
    fs::copy_file(KEYFEED_COM_PATH, work.path() / "KEYFEED.COM");
    write_all(work.path() / "RUN.BAT", batch_file(program, command_tail, options.keys));
    write_all(work.path() / "RUN.CONF", configuration(fs::absolute(folder), work.path()));

    // DOSBox ignores SIGTERM inside a DOS call, hence KILL. HOME points into the work
    // folder so that no run reads or writes a user's DOSBox settings.
    const std::string command = "cd " + quoted(work.path()) + " && HOME=" + quoted(work.path()) +
                                " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL " +
                                std::to_string(options.timeout_seconds) + " " + quoted(dosbox) +
                                " -conf RUN.CONF -noconsole -exit >DOSBOX.LOG 2>&1 </dev/null";
    const int raw = std::system(command.c_str());
    const int code = (raw != -1 && WIFEXITED(raw)) ? WEXITSTATUS(raw) : -1;
    const std::string log = read_all(work.path() / "DOSBOX.LOG");
    if (code == 137)
        throw std::runtime_error("DOSBox did not finish within " + std::to_string(options.timeout_seconds) +
                                 " s running " + program + command_tail + " (keys \"" + options.keys +
                                 "\"): the program waited for a key it was not given, or hung");
    if (code != 0)
        throw std::runtime_error("dosbox failed (status " + std::to_string(code) + "):\n" + log);
    if (!fs::exists(work.path() / "OUT.TXT"))
        throw std::runtime_error("DOSBox ran, but " + program + " left no transcript:\n" + log);

    DosRun run;
    run.console = read_all(work.path() / "OUT.TXT");
    const std::string recorded = read_all(work.path() / "RC.TXT");
    char* end = nullptr;
    const long status = std::strtol(recorded.c_str(), &end, 10);
    if (end == recorded.c_str() || status < 0 || status > 255 || recorded.find('\n') != recorded.rfind('\n'))
        throw std::runtime_error("no single exit status was recorded for " + program + ": \"" + recorded + "\"");
    run.status = static_cast<int>(status);
    return run;
}

} // namespace dosbox
