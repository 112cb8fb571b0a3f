#include "tool/screen_console.h"

#include <cstdio>
#include <string>

#include "codepage/code_page.h"
#include "os/os.h"

namespace tool {

namespace {

void write_all(int fd, const std::string& text)
{
    for (size_t done = 0; done < text.size();) {
        const long n = os::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

// Everything from the pipe until the stub's end of it, shown on the terminal.
void show(int from, int terminal)
{
    char last = '\n'; // nothing shown needs no line end
    char bytes[4096];
    for (long n; (n = os::read(from, bytes, sizeof bytes)) != 0;) {
        if (n < 0)
            break;
        std::string shown;
        for (long i = 0; i < n; ++i)
            shown += codepage::screen_utf8(static_cast<uint8_t>(bytes[i]));
        write_all(terminal, shown);
        last = bytes[n - 1];
    }
    if (last != '\n')
        write_all(terminal, "\n");
}

} // namespace

ScreenConsole::ScreenConsole()
{
    int ends[2];
    if (!os::is_terminal(1) || !os::make_pipe(ends))
        return;
    terminal_ = os::duplicate(1);
    if (terminal_ < 0 || !os::duplicate_to(ends[1], 1)) {
        os::close(ends[0]);
        os::close(ends[1]);
        if (terminal_ >= 0)
            os::close(terminal_);
        terminal_ = -1;
        return;
    }
    os::close(ends[1]);
    pipe_read_ = ends[0];
    shower_ = std::thread(show, pipe_read_, terminal_);
}

ScreenConsole::~ScreenConsole()
{
    if (terminal_ < 0)
        return;
    std::fflush(stdout);
    os::duplicate_to(terminal_, 1); // the pipe's last writer gone: the shower sees its end
    shower_.join();
    os::close(pipe_read_);
    os::close(terminal_);
}

} // namespace tool
