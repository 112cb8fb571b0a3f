// Runs one DOS program under DOSBox, headless, and gives back what it wrote to
// standard output and its exact exit status, through the DOSBox runner that selfx dos
// uses (src/tool/dosbox/). Every run has its own work folder (configuration, batch
// file, transcript), so runs may go on in parallel.
#pragma once
#include <filesystem>
#include <string>

#include "tool/dosbox/session.h"

namespace dosbox {

struct DosOptions {
    // Keys for the resident key feeder, loaded before the program when not empty;
    // '~' stands for Enter. A program that asks for more keys than given is stopped at
    // once, and the run fails.
    std::string keys;
    int timeout_seconds = 60;
};

struct DosRun {
    std::string console;  // every byte the program wrote to handle 1
    int status = -1;      // its exit status, 0 to 255
};

// Mounts `folder` as C: (and the run's work folder as D:), makes C: current and runs
// <program> with the command tail, which is written as DOS gives it to the program:
// empty, or a blank and the arguments. Throws std::runtime_error when DOSBox is
// missing, when the run times out or waits for a key it was not given, or when it
// records no status; the message says what to do.
DosRun run_under_dosbox(const std::filesystem::path& folder, const std::string& program,
                        const std::string& command_tail, const DosOptions& options = {});

// The DOSBox executable that the runs use, or an empty path when none is installed
// (the runner's own, declared here too for the tests).
std::filesystem::path dosbox_executable();

} // namespace dosbox
