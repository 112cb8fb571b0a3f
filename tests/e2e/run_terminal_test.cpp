// selfx run on a terminal shows what a DOS screen shows; through a pipe its bytes are
// the stub's. The terminal is a pseudo-terminal whose output is taken raw (no line-end
// translation), so what selfx wrote to it is what is read back.
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

#include "codepage/code_page.h"
#include "stub_runner.h"
#include "support/terminal.h"

using namespace testing_support;

namespace {

// `selfx run ARGS` in the folder with a terminal for its standard input and output,
// taken raw (no line-end translation); `keys` are typed once `prompt` is on the screen.
Screen on_terminal(const ScratchFolder& folder, const std::vector<std::string>& args, const std::string& prompt = "",
                   const std::string& keys = "")
{
    return testing_support::on_terminal(
        [&] {
            termios t;
            ::tcgetattr(0, &t);
            t.c_oflag &= static_cast<tcflag_t>(~OPOST);
            ::tcsetattr(0, TCSANOW, &t);
            if (::chdir(folder.path().c_str()) != 0)
                return;
            std::vector<char*> argv = {const_cast<char*>(Selfx.c_str()), const_cast<char*>("run")};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(Selfx.c_str(), argv.data());
        },
        prompt, keys, 20000);
}

const std::string Cafe = "CAF\x90.TXT"; // CAFÉ.TXT in code page 437

} // namespace

TEST(RunOnTerminal, ShowsWhatADosScreenShows)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored(Cafe, "caf\xe9")})));
    // Through a pipe: the stub's bytes, NUL padding and code page 437 as they are.
    const Process piped = shell(folder, Selfx + " run X.EXE /T");
    const std::string stub = run_in(folder, "X.EXE", " /T").console;
    EXPECT_EQ(piped.out, stub);
    ASSERT_NE(stub.find(Cafe), std::string::npos);
    ASSERT_NE(stub.find('\0'), std::string::npos);

    const Screen screen = on_terminal(folder, {"X.EXE", "/T"});
    EXPECT_EQ(screen.status, 0);
    EXPECT_EQ(screen.shown.find('\0'), std::string::npos);
    EXPECT_EQ(screen.shown.find(Cafe), std::string::npos);
    EXPECT_NE(screen.shown.find("CAF\xC3\x89.TXT"), std::string::npos) << screen.shown;
    EXPECT_NE(screen.shown.find("Testing: C:\\X.EXE \r\n"), std::string::npos) << screen.shown; // its NUL a blank
    EXPECT_EQ(screen.shown.back(), '\n');
    // The screen is the stub's bytes as the code page draws them, and a last line end.
    std::string blanked = stub;
    for (char& c : blanked)
        if (c == '\0')
            c = ' ';
    size_t at = blanked.find(Cafe);
    blanked.replace(at, Cafe.size(), "CAF\xC3\x89.TXT");
    ASSERT_NE(stub.back(), '\n');
    EXPECT_EQ(screen.shown, blanked + "\n");
}

// A question is on the screen before the key is typed, and a run whose last line has
// no line end gets one, so the prompt of the shell starts on a line of its own.
TEST(RunOnTerminal, AsksOnTheScreenAndEndsTheLastLine)
{
    ScratchFolder folder;
    folder.write("X.EXE", self_extracting(archive_of({stored("A.TXT", "alpha")})));
    folder.write("A.TXT", "older");
    const std::string question = "Overwrite it? (y/N) ";
    const Screen kept = on_terminal(folder, {"X.EXE"}, question, "n\r");
    EXPECT_EQ(kept.status, 1);
    const std::string end = "No matching file(s) found.\a";
    ASSERT_GE(kept.shown.size(), end.size() + 1) << kept.shown;
    EXPECT_EQ(kept.shown.substr(kept.shown.size() - end.size() - 1), end + "\n");
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("older"));
    // Through a pipe the same run ends where the stub ends.
    const Process piped = shell(folder, Selfx + " run X.EXE", "n\r");
    EXPECT_EQ(piped.out.substr(piped.out.size() - end.size()), end);

    const Screen replaced = on_terminal(folder, {"X.EXE"}, question, "y\r");
    EXPECT_EQ(replaced.status, 0);
    EXPECT_EQ(folder.read("A.TXT"), bytes_of("alpha"));
}

// The console acts on five control bytes; the others are drawn, as a DOS screen draws
// them, so a name that holds ESC cannot drive the terminal.
TEST(RunOnTerminal, ControlBytesShowTheirGlyphs)
{
    const std::pair<uint8_t, std::string> cases[] = {
        {0x00, " "},  {0x01, "☺"}, {0x07, "\a"}, {0x08, "\b"}, {0x09, "\t"}, {0x0A, "\n"}, {0x0D, "\r"},
        {0x0C, "♀"},  {0x1B, "←"}, {0x1F, "▼"}, {0x7F, "⌂"},  {0x41, "A"},  {0x90, "É"},  {0xFF, "\u00A0"},
    };
    for (const auto& [byte, shown] : cases)
        EXPECT_EQ(codepage::screen_utf8(byte), shown) << int(byte);
}
