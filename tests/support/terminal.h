// A program run on a pseudo-terminal: keys typed once a prompt is on the screen, and
// everything it showed read back. A stuck run fails at the deadline instead of hanging
// the test.
#pragma once
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support {

struct Screen {
    std::string shown;
    int status = -1; // the program's exit status; -1 when it did not end by itself in time
};

// Reads the terminal until `until` has been shown (or, with none, until it closes).
inline bool read_screen(int master, std::string& shown, const std::string& until, int deadline_ms)
{
    char bytes[4096];
    while (until.empty() || shown.find(until) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, deadline_ms) <= 0)
            return false;
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n <= 0)
            return until.empty(); // EIO: the last writer is gone
        shown.append(bytes, static_cast<size_t>(n));
    }
    return true;
}

// Runs `start` in a child whose standard input, output and error are a new terminal
// (it must exec, or _exit); types `keys` once `prompt` is shown (at once, with none).
template <class Start>
Screen on_terminal(Start start, const std::string& prompt, const std::string& keys, int deadline_ms)
{
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        start();
        ::_exit(127);
    }
    Screen screen;
    if (child < 0)
        return screen;
    bool whole = prompt.empty() || read_screen(master, screen.shown, prompt, deadline_ms);
    whole = whole && (keys.empty() || ::write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()));
    whole = whole && read_screen(master, screen.shown, "", deadline_ms);
    if (!whole)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    screen.status = whole && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return screen;
}

} // namespace testing_support
