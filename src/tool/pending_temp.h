// The temporary file that a signal must not leave behind, for selfx make and selfx
// extract alike: while one is named here, SIGINT, SIGTERM, SIGHUP and SIGQUIT (Ctrl-C and
// the console's close on Windows) remove it and then end the process by the same signal
// (a shell shows 128 + its number).
#pragma once
#include <string>

#include "os/os.h"

namespace tool {

// Names the file `name` in the folder open as `folder` (os::Here: a path).
void guard_temp(os::Folder folder, const std::string& name);
void release_temp();

// Holds those signals back for its lifetime: around making a temporary file and
// naming it here, or renaming it and releasing it, so that no signal falls between.
using SignalsHeld = os::InterruptsHeld;

} // namespace tool
