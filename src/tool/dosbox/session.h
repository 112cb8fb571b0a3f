// One DOSBox session, headless: the drives, the resident helpers, one program run a
// number of times, its console, its exact exit status and, if asked, the emulated
// time it took. `selfx dos`, the DOS tests' harness and the DOS benchmark all run
// DOSBox through here. Every session has its own work folder (configuration, batch
// files, transcripts), so sessions may go on in parallel.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dosbox {

class StopSignals;

struct Mount {
    char drive;                     // 'C' to 'Z'
    std::filesystem::path folder;   // absolute
};

struct Session {
    std::vector<Mount> drives;      // the first is the current drive
    char work_drive = 'E';          // the work folder's drive, free of `drives`
    std::string program;            // as the batch file names it: C:\X.EXE, X.EXE
    std::string tail;               // empty, or a blank and the arguments; a % is a %
    int runs = 1;                   // one after another, until one's status is not 0
    bool flush_output = false;      // FLUSHOUT.COM first: the console arrives as it comes
    std::optional<std::string> keys;  // KEYFEED.COM types these, CR as Enter; a wait for one more stops DOSBox
    int typed_keys = -1;            // with keys: after them, the bytes read here as they come (a
                                    // terminal), and a wait for one more waits; -1: none
    bool clock = false;             // TICKS.COM before the first run and after the last
    int timeout_seconds = 600;
    const StopSignals* stop_signals = nullptr;  // when given, a signal it catches stops DOSBox
    // The bytes the runs write to handle 1, in order, as they reach the host.
    std::function<void(const char* bytes, std::size_t size)> on_console;
};

enum class Ending { NotStarted, Finished, TimedOut, WaitedForKey, Signalled };

struct Outcome {
    Ending ending = Ending::NotStarted;
    std::string problem;            // NotStarted: why, as a sentence without "selfx dos: "
    int signal = 0;                 // Signalled: which
    int dosbox_status = -1;         // Finished: DOSBox's own exit status
    std::string log;                // what DOSBox printed
    bool transcript = false;        // the program's output file was made: the first run started
    std::vector<int> statuses;      // each run's exit status, as far as the runs went
    std::optional<std::uint32_t> ticks;  // clock: BIOS ticks over those runs
};

// 18.2065 ticks a second of the emulated clock: the PIT's 1,193,182 Hz over 65,536.
constexpr double TicksPerSecond = 1193182.0 / 65536.0;

Outcome run_session(const Session& session);

// The DOSBox executable on PATH, or an empty path when none is installed.
std::filesystem::path dosbox_executable();

} // namespace dosbox
