// selfx dos: a program run under DOSBox, headless, with the current folder as drive C:,
// through the DOSBox runner (tool/dosbox/). Two resident helpers go first: FLUSHOUT.COM,
// so that the program's console output reaches us while it runs and is shown as it
// comes, and KEYFEED.COM, which types the keys given on standard input and says when
// the program asks for one more; on a terminal it types the keys as they are typed
// instead. The program's exit status becomes ours.
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "format/names.h"
#include "tool/commands.h"
#include "tool/dosbox/dosbox_process.h"
#include "tool/dosbox/session.h"
#include "tool/dosbox/work_folder.h"
#include "tool/options.h"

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
    "When standard input is a terminal, the keys typed go to the program as it runs\n"
    "(Ctrl-C stops it). From a pipe or a file, the keys the program reads are read\n"
    "first, as selfx run takes them (at most 1,024; a line end is Enter), so\n"
    "printf 'y\\r' | selfx dos X.EXE  answers the overwrite question; when the\n"
    "program waits for a key and none is left, DOSBox is stopped at once.\n"
    "\n"
    "  -t, --timeout SECONDS   stop DOSBox after this long (default 600)\n"
    "  -n, --runs N            run the program N times, one after another in the same\n"
    "                          DOSBox (default 1, at most 999); a run whose status is\n"
    "                          not 0 is the last; the keys serve the runs in turn\n"
    "  -c, --clock             tell on standard error how long the runs took by DOSBox's\n"
    "                          emulated clock, in BIOS ticks (18.2 a second): at its\n"
    "                          fixed 100,000 cycles a millisecond, the same on any host\n"
    "  -h, --help              this text\n"
    "\n"
    "Exit status: the program's (of its last run); 124 when stopped at the timeout, 125\n"
    "when stopped because the program waited for a key none was left for (never on a\n"
    "terminal), 126 when FILE.EXE is no DOS program or did not run, 130 after Ctrl-C,\n"
    "2 for a wrong command line, as GNU tools give (nothing is run then; the message\n"
    "on standard error tells it apart from a status of 2).\n"
    "\n"
    "Needs DOSBox: on Debian, sudo apt-get install dosbox\n";

const std::vector<options::Option> DosOptions = {
    {"timeout", 't', true}, {"runs", 'n', true}, {"clock", 'c', false}, {"help", 'h', false}};

constexpr int TimedOut = 124;
constexpr int WaitedForKey = 125;
constexpr int CannotRun = 126;
constexpr size_t KeysMax = 1024;
constexpr long RunsMax = 999;

// What the command line asks for.
struct Request {
    int timeout = 600;
    int runs = 1;
    bool clock = false;
    std::string file;  // FILE.EXE as given
    std::string tail;  // its command line as DOS gives it
};

// A whole number from `least` to `most`, or nothing.
std::optional<long> number_in(const std::string& value, long least, long most)
{
    char* end = nullptr;
    const long n = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || n < least || n > most)
        return std::nullopt;
    return n;
}

// Takes one option into `request`; false, with the mistake told, for a wrong value.
bool take_option(const options::Item& item, Request& request)
{
    if (item.is("timeout")) {
        const std::optional<long> seconds = number_in(item.value, 1, 0x7FFFFFFF);
        if (!seconds) {
            options::tell_usage_error("dos", "--timeout takes a number of seconds, not '" + item.value + "'",
                                      options::Hint::None);
            return false;
        }
        request.timeout = static_cast<int>(*seconds);
    } else if (item.is("runs")) {
        const std::optional<long> runs = number_in(item.value, 1, RunsMax);
        if (!runs) {
            options::tell_usage_error(
                "dos", "--runs takes a number from 1 to " + std::to_string(RunsMax) + ", not '" + item.value + "'",
                options::Hint::None);
            return false;
        }
        request.runs = static_cast<int>(*runs);
    } else if (item.is("clock")) {
        request.clock = true;
    }
    return true;
}

// Fills `request`; nothing when the run goes ahead, or the status to exit with at once
// (help shown, or a wrong command line told).
std::optional<int> read_request(const Arguments& args, Request& request)
{
    const options::Parsed parsed = options::parse(args, DosOptions, options::Order::BeforeArguments);
    if (!parsed.ok())
        return options::usage_error("dos", parsed.error, 2);
    if (parsed.has("help")) {
        std::fputs(DosUsage, stdout);
        return 0;
    }
    for (const options::Item& item : parsed.items)
        if (!take_option(item, request))
            return 2;
    const Arguments rest = parsed.arguments();
    if (rest.empty())
        return options::usage_error("dos", "usage: selfx dos [options] FILE.EXE [stub arguments...]", 2);
    const std::optional<std::string> tail = command_tail(rest, 1, "dos");
    if (!tail)
        return 2;
    request.file = rest[0];
    request.tail = *tail;
    return std::nullopt;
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

// Tells on stderr why `exe` cannot run under DOSBox here and gives the status for it;
// nothing when it can.
std::optional<int> refusal(const Request& request, const fs::path& exe)
{
    if (!fs::is_regular_file(exe)) {
        std::fprintf(stderr, "selfx dos: %s: no such file\n", request.file.c_str());
        return CannotRun;
    }
    if (const std::optional<std::string> why = not_runnable(exe)) {
        std::fprintf(stderr, "selfx dos: %s: %s\n", request.file.c_str(), why->c_str());
        return CannotRun;
    }
    if (dosbox::dosbox_executable().empty()) {
        std::fputs("selfx dos: DOSBox is not installed. On Debian: sudo apt-get install dosbox\n", stderr);
        return CannotRun;
    }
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

// While it lives, a terminal on standard input passes each key on as it is typed,
// without echo (the program echoes what it takes); Ctrl-C still stops the run.
class RawTerminal {
public:
    RawTerminal()
    {
        if (::tcgetattr(STDIN_FILENO, &before_) != 0)
            return;
        termios raw = before_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
        raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        raw.c_cc[VSUSP] = _POSIX_VDISABLE; // stopped, DOSBox would hold the terminal raw
        set_ = ::tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0; // keys typed ahead are kept
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    ~RawTerminal()
    {
        if (set_)
            ::tcsetattr(STDIN_FILENO, TCSANOW, &before_);
    }

private:
    termios before_{};
    bool set_ = false;
};

// Mounts the current folder as C: and gives the program its DOS path: on C: when it
// lies there under a DOS name, else on D:, its own folder or one holding a copy under a
// plain name. False when that copy cannot be made.
bool place_program(const fs::path& exe, dosbox::Session& session, dosbox::WorkFolder& copy)
{
    const fs::path cwd = fs::current_path();
    session.drives = {{'C', cwd}};
    const std::string name = exe.filename().string();
    const fs::path relative = fs::relative(exe, cwd);
    if (!relative.empty() && *relative.begin() != ".." && relative.parent_path().empty() && is_short_name(name)) {
        session.program = "C:\\" + upper(name);
        return true;
    }
    if (is_short_name(name)) {
        session.drives.push_back({'D', exe.parent_path()});
        session.program = "D:\\" + upper(name);
        return true;
    }
    const std::string plain = upper(exe.extension().string()) == ".COM" ? "PROGRAM.COM" : "PROGRAM.EXE";
    std::error_code ec;
    if (!copy.make() || !fs::copy_file(exe, copy.path() / plain, ec)) {
        std::fprintf(stderr, "selfx dos: cannot make a work folder in %s\n", fs::temp_directory_path(ec).c_str());
        return false;
    }
    session.drives.push_back({'D', copy.path()});
    session.program = "D:\\" + plain;
    return true;
}

void show_console(const char* bytes, size_t size)
{
    std::fwrite(bytes, 1, size, stdout);
    std::fflush(stdout);
}

// Ends the process by `signal`, as it would have without our handler.
[[noreturn]] void end_by(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    std::_Exit(128 + signal);
}

// The status for how the session ended, each way but the program's own told on stderr.
int status_of(const dosbox::Outcome& outcome, const Request& request)
{
    switch (outcome.ending) {
    case dosbox::Ending::NotStarted:
        std::fprintf(stderr, "selfx dos: %s\n", outcome.problem.c_str());
        return CannotRun;
    case dosbox::Ending::WaitedForKey:
        std::fprintf(stderr, "\nselfx dos: %s waits for a key and none is left: give its keys on standard input "
                             "(printf 'y\\r' | selfx dos ...), or /R to overwrite without asking\n",
                     request.file.c_str());
        return WaitedForKey;
    case dosbox::Ending::TimedOut:
        std::fprintf(stderr, "\nselfx dos: stopped DOSBox after %d seconds\n", request.timeout);
        return TimedOut;
    case dosbox::Ending::Signalled:
        return 128 + outcome.signal;
    case dosbox::Ending::Finished:
        break;
    }
    if (outcome.statuses.empty()) {
        std::fprintf(stderr, "selfx dos: %s: DOSBox ended without running the program\n", request.file.c_str());
        return CannotRun;
    }
    if (request.clock && outcome.ticks) {
        const size_t runs = outcome.statuses.size();
        std::fprintf(stderr, "selfx dos: %u ticks of the emulated clock (%.3f s) for %zu run%s\n", *outcome.ticks,
                     *outcome.ticks / dosbox::TicksPerSecond, runs, runs == 1 ? "" : "s");
    }
    return outcome.statuses.back();
}

} // namespace

int dos_command(const Arguments& args)
{
    Request request;
    if (const std::optional<int> status = read_request(args, request))
        return *status;
    const fs::path exe = fs::absolute(request.file);
    if (const std::optional<int> status = refusal(request, exe))
        return *status;

    dosbox::Session session;
    session.keys = keys_from_stdin();
    const dosbox::StopSignals signals;
    dosbox::WorkFolder copy;
    if (!place_program(exe, session, copy))
        return CannotRun;
    session.work_drive = 'E';
    session.tail = request.tail;
    session.runs = request.runs;
    session.flush_output = true;
    session.clock = request.clock;
    session.timeout_seconds = request.timeout;
    session.stop_signals = &signals;
    session.on_console = show_console;
    std::optional<RawTerminal> terminal;
    if (::isatty(STDIN_FILENO)) {
        session.typed_keys = STDIN_FILENO;
        terminal.emplace();
    }
    const dosbox::Outcome outcome = dosbox::run_session(session);
    terminal.reset();
    if (outcome.ending == dosbox::Ending::Signalled) {
        copy.remove();
        end_by(outcome.signal);
    }
    return status_of(outcome, request);
}
