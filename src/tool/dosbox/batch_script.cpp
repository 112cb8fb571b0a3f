#include "tool/dosbox/batch_script.h"

#include "tool/dosbox/work_files.h"

namespace dosbox {

namespace {

// In a batch file % starts a variable; %% is the % itself.
std::string as_typed(const std::string& text)
{
    std::string typed;
    for (char c : text)
        typed += c == '%' ? std::string("%%") : std::string(1, c);
    return typed;
}

} // namespace

std::string run_batch(const Session& s)
{
    const std::string w = std::string(1, s.work_drive) + ":\\";
    std::string bat = "@echo off\r\n";
    if (s.flush_output)
        bat += w + "FLUSHOUT.COM\r\n";
    if (s.keys)
        bat += w + "KEYFEED.COM @" + w + work_files::Keys + " " +
               (s.typed_keys >= 0 ? std::string("/COM1") : w + work_files::WaitingMark) + "\r\n";
    bat += std::string(1, s.drives.front().drive) + ":\r\n";
    // TICKS.COM sets the errorlevel itself, so it comes before a run and after the
    // last status is recorded.
    if (s.clock)
        bat += w + "TICKS.COM > " + w + work_files::ClockBefore + "\r\n";
    const std::string command = as_typed(s.program) + as_typed(s.tail);
    for (int run = 1; run <= s.runs; ++run) {
        if (run > 1)
            bat += "if errorlevel 1 goto done\r\n";
        bat += command + (run == 1 ? " > " : " >> ") + w + work_files::Console + "\r\n";
        bat += "call " + w + work_files::Ladder + " " + w + work_files::status_of(run) + "\r\n";
    }
    bat += ":done\r\n";
    if (s.clock)
        bat += w + "TICKS.COM > " + w + work_files::ClockAfter + "\r\n";
    return bat;
}

std::string status_batch()
{
    // "if errorlevel N" holds for every status of N and above, so the ladder goes
    // down from 255 and the first that holds is the status. %1 is the file it goes to;
    // a redirect is made even when its "if" fails, so only the echo has one.
    std::string bat = "@echo off\r\n";
    for (int n = 255; n >= 1; --n)
        bat += "if errorlevel " + std::to_string(n) + " goto s" + std::to_string(n) + "\r\n";
    bat += "echo 0 > %1\r\ngoto end\r\n";
    for (int n = 1; n <= 255; ++n)
        bat += ":s" + std::to_string(n) + "\r\necho " + std::to_string(n) + " > %1\r\ngoto end\r\n";
    bat += ":end\r\n";
    return bat;
}

} // namespace dosbox
