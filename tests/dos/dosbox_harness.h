// Runs one DOS program under DOSBox, headless, and gives back what it wrote to
// standard output and its exact exit status. Every run has its own work folder
// (configuration, batch file, transcript), so runs may go on in parallel.
#pragma once
#include <filesystem>
#include <string>

namespace dosbox {

struct DosOptions {
    // Keys for the resident key feeder, loaded before the program when not empty;
    // '~' stands for Enter. The program must not ask for more keys than given, or
    // it waits for the keyboard until the time-out.
    std::string keys;
    int timeout_seconds = 60;
};

struct DosRun {
    std::string console;  // every byte the program wrote to handle 1
    int status = -1;      // its exit status, 0 to 255
};

// Mounts `folder` as C:, makes C: current and runs C:\<program> with the command
// tail, which is written as DOS gives it to the program: empty, or a blank and the
// arguments. Throws std::runtime_error when DOSBox is missing, when the run times
// out, or when it records no status; the message says what to do.
DosRun run_under_dosbox(const std::filesystem::path& folder, const std::string& program,
                        const std::string& command_tail, const DosOptions& options = {});

// The DOSBox executable that the runs use, or an empty path when none is installed.
std::filesystem::path dosbox_executable();

} // namespace dosbox
