/*
 * Finds DOSBox on PATH, forks it and polls the child until it exits or has to be killed. The
 * signal handler only stores a number; the polling loop reads it through StopSignals and turns it
 * into an ending. That number is one variable for the process, and making a StopSignals clears it,
 * so the object has to be in place before run_dosbox starts and must outlive the call.
 */
#include "tool/dosbox/dosbox_process.h"

#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "tool/dosbox/work_files.h"

namespace dosbox {

namespace fs = std::filesystem;

namespace {

// previous_ in the class has one slot for each entry here, so the two sizes must change together.
constexpr int StoppingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t CaughtSignal = 0;
extern "C" void note_signal(int signal)
{
    if (CaughtSignal == 0)
        CaughtSignal = signal;
}

// In the child: DOSBox headless, in the work folder, with HOME there so that no run
// reads or writes a user's DOSBox settings; never returns.
[[noreturn]] void exec_dosbox(const fs::path& dosbox, const fs::path& work)
{
    // Until the exec the child still has note_signal installed, and a signal that was ignored
    // would stay ignored in DOSBox.
    for (int s : StoppingSignals)
        std::signal(s, SIG_DFL);
    // The log and configuration names below are relative, so this comes first. A failure here or
    // in the exec reaches the parent as an ordinary exit with status 127.
    if (::chdir(work.c_str()) != 0)
        ::_exit(127);
    ::setenv("HOME", work.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int null = ::open("/dev/null", O_RDONLY);
    const int log = ::open(work_files::Log, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(null, 0);
    ::dup2(log, 1);
    ::dup2(log, 2);
    ::execl(dosbox.c_str(), "dosbox", "-conf", work_files::Configuration, "-noconsole", "-exit",
            static_cast<char*>(nullptr));
    ::_exit(127);
}

} // namespace

StopSignals::StopSignals()
{
    // Cleared before the handlers go in, so that a signal arriving between the two steps is not
    // lost.
    CaughtSignal = 0;
    for (size_t i = 0; i < std::size(StoppingSignals); ++i)
        previous_[i] = std::signal(StoppingSignals[i], note_signal);
}

StopSignals::~StopSignals()
{
    for (size_t i = 0; i < std::size(StoppingSignals); ++i)
        std::signal(StoppingSignals[i], previous_[i]);
}

int StopSignals::caught() const { return CaughtSignal; }

fs::path dosbox_executable()
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    // An empty entry means the current directory: "/usr/bin::/bin" tries ./dosbox second.
    while (std::getline(dirs, dir, ':')) {
        fs::path candidate = fs::path(dir.empty() ? "." : dir) / "dosbox";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

std::optional<Ended> run_dosbox(const fs::path& dosbox, const fs::path& work, const Watch& watch)
{
    const pid_t child = ::fork();
    if (child == 0)
        exec_dosbox(dosbox, work);
    if (child < 0)
        return std::nullopt;
    const auto started = std::chrono::steady_clock::now();
    Ended ended{Ending::Finished};
    int wstatus = 0;
    for (;;) {
        // Asking for the exit before calling while_running gives the callback one more turn after
        // DOSBox has ended, to pick up its last output.
        const pid_t done = ::waitpid(child, &wstatus, WNOHANG);
        watch.while_running();
        if (done == child) {
            // Ctrl-C at a terminal reaches DOSBox too, which may end first.
            if (watch.signals && (ended.signal = watch.signals->caught()) != 0) {
                ended.ending = Ending::Signalled;
                return ended;
            }
            break;
        }
        std::error_code ec;
        // When several reasons hold at once, a signal wins over the waiting mark, and the mark
        // over the timeout.
        if (watch.signals && (ended.signal = watch.signals->caught()) != 0)
            ended.ending = Ending::Signalled;
        else if (!watch.waiting_mark.empty() && fs::exists(watch.waiting_mark, ec))
            ended.ending = Ending::WaitedForKey;
        else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(watch.timeout_seconds))
            ended.ending = Ending::TimedOut;
        // The blocking wait reaps the killed child, and the callback then collects what was
        // written up to the kill.
        if (ended.ending != Ending::Finished) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &wstatus, 0);
            watch.while_running();
            return ended;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A death by signal is reported as shells do: SIGSEGV, 11, gives 139.
    ended.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return ended;
}

} // namespace dosbox
