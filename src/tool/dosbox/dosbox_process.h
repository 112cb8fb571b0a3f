// DOSBox itself: found on PATH, started without a window in the work folder, watched
// until it ends or must be stopped (at the timeout, when the program waits for a key
// none is left for, on a signal), and then killed: DOSBox ignores SIGTERM inside a
// DOS call.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>

#include "tool/dosbox/session.h"

namespace dosbox {

// While it lives, the signals that end a program from outside (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT) are caught instead, to stop the session; the first one is kept.
class StopSignals {
public:
    StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;
    ~StopSignals();
    int caught() const;  // 0 while none has come

private:
    void (*previous_[4])(int) = {};  // the handlers before, one for each of the four
};

struct Watch {
    int timeout_seconds;
    std::filesystem::path waiting_mark;  // its appearance stops DOSBox; empty: none
    const StopSignals* signals;          // nothing: signals are not caught
    std::function<void()> while_running; // called every 20 ms and when DOSBox has ended
};

struct Ended {
    Ending ending;
    int status = -1;  // Finished: DOSBox's exit status
    int signal = 0;   // Signalled
};

// Runs `dosbox` on work / RUN.CONF, its output into work / DOSBOX.LOG; nothing when it
// cannot be started.
std::optional<Ended> run_dosbox(const std::filesystem::path& dosbox, const std::filesystem::path& work,
                                const Watch& watch);

} // namespace dosbox
