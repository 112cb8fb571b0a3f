// The temporary file that a signal must not leave behind, for selfx make and selfx
// extract alike: while one is named here, SIGINT, SIGTERM, SIGHUP and SIGQUIT remove it
// and then end the process by the same signal (a shell shows 128 + its number).
#pragma once
#include <csignal>
#include <string>

namespace tool {

// Names the file `name` in the folder open as `folder_fd` (AT_FDCWD: a path).
void guard_temp(int folder_fd, const std::string& name);
void release_temp();

// Holds those signals back for its lifetime: around making a temporary file and
// naming it here, or renaming it and releasing it, so that no signal falls between.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

} // namespace tool
