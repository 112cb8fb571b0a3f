/*
 * Runs a session from start to finish: it writes the batch files, configuration and helpers into a
 * fresh work folder, runs DOSBox on them and gathers the results from the files left there. While
 * DOSBox runs, a callback from the process loop follows the console file and passes typed keys on.
 * Each early return leaves the ending at NotStarted and puts the reason in the problem text.
 */
#include "tool/dosbox/session.h"

#include <fstream>
#include <string_view>

#include "tool/dosbox/batch_script.h"
#include "tool/dosbox/configuration.h"
#include "tool/dosbox/dosbox_process.h"
#include "tool/dosbox/key_line.h"
#include "tool/dosbox/transcript.h"
#include "tool/dosbox/work_files.h"
#include "tool/dosbox/work_folder.h"

// The helpers, built from tools/ and embedded in the tool.
extern const unsigned char KEYFEEDCom[];
extern const size_t KEYFEEDComSize;
extern const unsigned char FLUSHOUTCom[];
extern const size_t FLUSHOUTComSize;
extern const unsigned char TICKSCom[];
extern const size_t TICKSComSize;

namespace dosbox {

namespace fs = std::filesystem;

namespace {

bool write_file(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string_view bytes_of(const unsigned char* bytes, size_t size)
{
    // The size is passed along because program bytes may include zeros, which would cut a C string
    // short.
    return {reinterpret_cast<const char*>(bytes), size};
}

// Everything DOSBox is to find in the work folder; false when a file cannot be written.
bool prepare(const Session& s, const fs::path& work, int key_port)
{
    bool written = write_file(work / work_files::Script, run_batch(s)) &&
                   write_file(work / work_files::Ladder, status_batch()) &&
                   write_file(work / work_files::Configuration,
                              configuration(s.drives, Mount{s.work_drive, work}, key_port));
    // These three conditions match the ones in run_batch that decide which helpers RUN.BAT calls;
    // change them together.
    if (s.flush_output)
        written = written && write_file(work / "FLUSHOUT.COM", bytes_of(FLUSHOUTCom, FLUSHOUTComSize));
    if (s.keys)
        written = written && write_file(work / "KEYFEED.COM", bytes_of(KEYFEEDCom, KEYFEEDComSize)) &&
                  write_file(work / work_files::Keys, *s.keys);
    if (s.clock)
        written = written && write_file(work / "TICKS.COM", bytes_of(TICKSCom, TICKSComSize));
    return written;
}

} // namespace

Outcome run_session(const Session& s)
{
    Outcome outcome;
    const fs::path dosbox = dosbox_executable();
    if (dosbox.empty()) {
        outcome.problem = "DOSBox is not installed";
        return outcome;
    }
    WorkFolder work;
    if (!work.make()) {
        std::error_code ec;
        outcome.problem = "cannot make a work folder in " + fs::temp_directory_path(ec).string();
        return outcome;
    }
    // typed_keys counts only when keys is set, even if it is an empty string, since KEYFEED.COM is
    // loaded only then.
    const bool typed = s.keys && s.typed_keys >= 0;
    // The socket must be listening before the configuration is written, because the port number
    // goes into it. Without typed keys the port passed on is 0 and the serial section is left out.
    KeyLine key_line(typed ? s.typed_keys : -1);
    if (typed && key_line.port() == 0) {
        outcome.problem = "cannot make a socket on 127.0.0.1 for the keys typed";
        return outcome;
    }
    if (!prepare(s, work.path(), typed ? key_line.port() : 0)) {
        outcome.problem = "cannot write the session's files in " + work.path().string();
        return outcome;
    }
    ConsoleFollower console(work.path() / work_files::Console, s.on_console);
    // The mark is watched only when the keys are all given in advance. With typed keys, RUN.BAT
    // passes /COM1 in place of the mark's path, and the empty path here turns the check off.
    const Watch watch{s.timeout_seconds, s.keys && !typed ? work.path() / work_files::WaitingMark : fs::path(),
                      s.stop_signals, [&] {
                          console.follow();
                          if (typed)
                              key_line.pass_on();
                      }};
    const std::optional<Ended> ended = run_dosbox(dosbox, work.path(), watch);
    if (!ended) {
        outcome.problem = "cannot start DOSBox";
        return outcome;
    }
    // A session that was killed gets this far too, so the log, console and statuses are collected
    // after a timeout or signal as well; dosbox_status is then still -1.
    outcome.ending = ended->ending;
    outcome.signal = ended->signal;
    outcome.dosbox_status = ended->status;
    outcome.log = read_all(work.path() / work_files::Log);
    outcome.transcript = fs::exists(work.path() / work_files::Console);
    outcome.statuses = recorded_statuses(work.path(), s.runs);
    if (s.clock)
        outcome.ticks = clock_ticks(work.path());
    return outcome;
}

} // namespace dosbox
