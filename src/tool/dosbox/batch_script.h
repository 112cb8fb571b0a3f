// The batch files of a session. RUN.BAT loads the resident helpers, makes the first
// drive current and runs the program, each run's status recorded by STATUS.BAT, the
// errorlevel ladder; the clock is read before the first run and after the last.
#pragma once
#include <string>

#include "tool/dosbox/session.h"

namespace dosbox {

std::string run_batch(const Session& session);
std::string status_batch();

} // namespace dosbox
