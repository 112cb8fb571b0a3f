// selfx run's console on a terminal: the stub's bytes shown as a DOS screen shows them
// (code page 437 as UTF-8, NUL as a blank, see codepage::screen_utf8), as they come,
// and a line end after the last so the shell's prompt starts on a line of its own.
// Through a pipe or into a file, standard output gets the stub's bytes untouched.
#pragma once
#include <thread>

namespace tool {

class ScreenConsole {
public:
    // Stands between the stub and standard output when that is a terminal.
    ScreenConsole();
    // Shows what is left and gives standard output back.
    ~ScreenConsole();
    ScreenConsole(const ScreenConsole&) = delete;
    ScreenConsole& operator=(const ScreenConsole&) = delete;

private:
    int terminal_ = -1; // the terminal, while fd 1 is the pipe the stub writes to
    int pipe_read_ = -1;
    std::thread shower_;
};

} // namespace tool
