// selfx dos on a terminal: the keys typed reach the DOS program as it runs, and the
// terminal is as it was afterwards. The terminal is a pseudo-terminal; a stuck run
// fails the test at a generous deadline rather than hanging it.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "stub_runner.h"

using namespace testing_support;

namespace {

struct Screen {
    std::string shown;
    int status = -1;
    bool echo_after = false;  // the terminal echoes again once selfx has ended
};

// Reads the terminal until `until` has been shown (or, with none, until it closes).
bool read_screen(int master, std::string& shown, const std::string& until)
{
    char bytes[4096];
    while (until.empty() || shown.find(until) == std::string::npos) {
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 120000) <= 0)
            return false;
        const ssize_t n = ::read(master, bytes, sizeof bytes);
        if (n <= 0)
            return until.empty(); // EIO: the last writer is gone
        shown.append(bytes, static_cast<size_t>(n));
    }
    return true;
}

// `selfx dos --timeout 120 X.EXE` in the folder on a terminal; `keys` are typed once
// `prompt` is on the screen. The child runs a shell that reports the terminal's echo
// flag after selfx has ended, so a terminal left raw shows (Ctrl-C does not end it).
Screen on_terminal(const ScratchFolder& folder, const std::string& prompt, const std::string& keys)
{
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        if (::chdir(folder.path().c_str()) != 0)
            ::_exit(127);
        const std::string script = "trap : INT; '" + Selfx + "' dos --timeout 120 X.EXE; s=$?; "
                                   "stty -a | grep -q -- ' -echo ' && echo 'RAW' || echo 'ECHO'; exit $s";
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    Screen screen;
    if (child < 0)
        return screen;
    bool whole = read_screen(master, screen.shown, prompt) &&
                 ::write(master, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size()) &&
                 read_screen(master, screen.shown, "");
    if (!whole)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(master);
    screen.status = whole && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    screen.echo_after = screen.shown.find("ECHO") != std::string::npos;
    return screen;
}

} // namespace

// The overwrite question answered at the keyboard, Enter typed right after the key:
// y replaces the file, n keeps it and the stub says it extracted nothing.
TEST(SelfxDosOnTerminal, TheKeysTypedAnswerTheQuestion)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha")})));
    const std::string question = "Overwrite it? (y/N) ";
    const struct {
        const char* keys;
        int status;
        const char* left;
    } cases[] = {{"y\r", 0, "alpha"}, {"n\r", 1, "older"}};
    for (const auto& c : cases) {
        folder.write("A.TXT", "older");
        const Screen screen = on_terminal(folder, question, c.keys);
        EXPECT_EQ(screen.status, c.status) << c.keys << screen.shown;
        EXPECT_EQ(folder.read("A.TXT"), bytes_of(c.left)) << c.keys;
        // The stub echoes the key it took; the terminal itself did not.
        const size_t asked = screen.shown.find(question);
        ASSERT_NE(asked, std::string::npos) << screen.shown;
        EXPECT_EQ(screen.shown.substr(asked + question.size(), 2), std::string(1, c.keys[0]) + "\r") << screen.shown;
        EXPECT_TRUE(screen.echo_after) << screen.shown;
        EXPECT_EQ(screen.shown.find("waits for a key"), std::string::npos) << screen.shown;
    }
}

// Ctrl-C at the question stops DOSBox, and the terminal echoes again.
TEST(SelfxDosOnTerminal, CtrlCStopsTheRunAndGivesTheTerminalBack)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha")})));
    folder.write("A.TXT", "older");
    const Screen screen = on_terminal(folder, "Overwrite it? (y/N) ", "\x03");
    EXPECT_EQ(screen.status, 130) << screen.shown;
    EXPECT_TRUE(screen.echo_after) << screen.shown;
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("older"));
}
