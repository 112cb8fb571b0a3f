// The files of a session's work folder, by the names both sides use: DOS as
// W:\NAME, the host as work / NAME.
#pragma once
#include <string>

namespace dosbox::work_files {

inline constexpr const char* Configuration = "RUN.CONF";
inline constexpr const char* Script = "RUN.BAT";
inline constexpr const char* Ladder = "STATUS.BAT";     // records one exit status exactly
inline constexpr const char* Console = "OUT.TXT";       // handle 1 of every run
inline constexpr const char* Keys = "KEYS.TXT";
inline constexpr const char* WaitingMark = "WAITING.TXT";  // made when a run waits for a key none is left for
inline constexpr const char* ClockBefore = "TICKS0.TXT";
inline constexpr const char* ClockAfter = "TICKS1.TXT";
inline constexpr const char* Log = "DOSBOX.LOG";        // what DOSBox printed
inline constexpr int RunsMax = 999;

// The exit status of run `run`, 1 to RunsMax.
inline std::string status_of(int run) { return "RC" + std::to_string(run) + ".TXT"; }

} // namespace dosbox::work_files
