// selfx dos on a terminal: the keys typed reach the DOS program as it runs, and the
// terminal is as it was afterwards. The terminal is a pseudo-terminal; a stuck run
// fails the test at a generous deadline rather than hanging it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "stub_runner.h"
#include "support/terminal.h"

using namespace testing_support;

namespace {

struct DosScreen : Screen {
    bool echo_after = false; // the terminal echoes again once selfx has ended
};

// `selfx dos --timeout 120 X.EXE` in the folder on a terminal; `keys` are typed once
// `prompt` is on the screen. The child runs a shell that reports the terminal's echo
// flag after selfx has ended, so a terminal left raw shows (Ctrl-C does not end it).
DosScreen on_dos_terminal(const ScratchFolder& folder, const std::string& prompt, const std::string& keys)
{
    const std::string script = "trap : INT; '" + Selfx + "' dos --timeout 120 X.EXE; s=$?; "
                               "stty -a | grep -q -- ' -echo ' && echo 'RAW' || echo 'ECHO'; exit $s";
    DosScreen d;
    static_cast<Screen&>(d) = on_terminal(
        [&] {
            if (::chdir(folder.path().c_str()) == 0)
                ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        },
        prompt, keys, 120000);
    d.echo_after = d.shown.find("ECHO") != std::string::npos;
    return d;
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
        const DosScreen screen = on_dos_terminal(folder, question, c.keys);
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
    const DosScreen screen = on_dos_terminal(folder, "Overwrite it? (y/N) ", "\x03");
    EXPECT_EQ(screen.status, 130) << screen.shown;
    EXPECT_TRUE(screen.echo_after) << screen.shown;
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("older"));
}
