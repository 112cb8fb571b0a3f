/*
 * Turns one program run into a session for the DOSBox runner and its outcome into either a DosRun
 * or an exception. The tail is checked before anything starts, the console bytes are collected
 * through a callback while the session runs, and the ending, DOSBox's own status, the transcript
 * and the recorded exit status are then checked in that order. A DosRun is returned only when all
 * of these hold.
 */
#include "dosbox_harness.h"

#include <stdexcept>

namespace dosbox {

namespace {

void check_text(const std::string& what, const std::string& text)
{
    // The batch file carries the text: these bytes would end the line, redirect or
    // pipe instead of reaching the program.
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '<' || c == '>' || c == '|' || c == '\0')
            throw std::runtime_error(what + " holds a byte a batch line cannot pass on: " + text);
}

void check_tail(const std::string& tail)
{
    // Both " /T" and an empty tail pass; "/T" lacks the leading blank, and a lone blank fails as a
    // trailing one.
    if (!tail.empty() && (tail.front() != ' ' || tail.back() == ' '))
        throw std::runtime_error("a command tail is empty or a blank and the arguments, with no blank at the end "
                                 "(DOSBox drops it): \"" + tail + "\"");
    // DOS keeps the tail in 128 bytes of the program's prefix, of which a count byte and a closing
    // CR take two.
    if (tail.size() > 126)
        throw std::runtime_error("a command tail holds at most 126 bytes");
    check_text("the command tail", tail);
}

// The keys as the feeder reads them from its file: CR for Enter.
std::string typed(const std::string& keys)
{
    // Works on a copy, so the error messages can still show the keys with their '~'.
    std::string file = keys;
    for (char& c : file)
        if (c == '~')
            c = '\r';
    return file;
}

} // namespace

DosRun run_under_dosbox(const std::filesystem::path& folder, const std::string& program, const std::string& command_tail,
                        const DosOptions& options)
{
    if (dosbox_executable().empty())
        throw std::runtime_error("DOSBox is not installed (no dosbox on PATH): run scripts/install-deps.sh");
    check_tail(command_tail);

    Session session;
    session.drives = {{'C', std::filesystem::absolute(folder)}};
    session.work_drive = 'D';
    session.program = program;
    session.tail = command_tail;
    if (!options.keys.empty())
        session.keys = typed(options.keys);
    session.timeout_seconds = options.timeout_seconds;
    DosRun run;
    // The callback appends to `run` by reference, so `run` must be declared before the session
    // starts and outlive it.
    session.on_console = [&](const char* bytes, size_t size) { run.console.append(bytes, size); };
    const Outcome outcome = run_session(session);

    const std::string what = program + command_tail + " (keys \"" + options.keys + "\")";
    switch (outcome.ending) {
    case Ending::NotStarted:
        throw std::runtime_error(outcome.problem);
    case Ending::TimedOut:
        throw std::runtime_error("DOSBox did not finish within " + std::to_string(options.timeout_seconds) +
                                 " s running " + what + ": the program waited for a key it was not given, or hung");
    case Ending::WaitedForKey:
        throw std::runtime_error("DOSBox was stopped: " + what + " waited for a key after the keys given");
    // Neither ending decides the result alone; the checks below do.
    case Ending::Signalled:
    case Ending::Finished:
        break;
    }
    // Tested before the transcript and the status, since a failed DOSBox may leave neither and its
    // log tells more.
    if (outcome.dosbox_status != 0)
        throw std::runtime_error("dosbox failed (status " + std::to_string(outcome.dosbox_status) + "):\n" +
                                 outcome.log);
    if (!outcome.transcript)
        throw std::runtime_error("DOSBox ran, but " + program + " left no transcript:\n" + outcome.log);
    // One program was run, so exactly one status must have been recorded; none or several would
    // leave its result in doubt.
    if (outcome.statuses.size() != 1)
        throw std::runtime_error("no exit status was recorded for " + program);
    run.status = outcome.statuses.front();
    return run;
}

} // namespace dosbox
