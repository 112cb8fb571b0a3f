// selfx make's progress output: plain per-file lines when standard error is not a
// terminal, a bar redrawn in place on a terminal for large inputs, nothing with --quiet.
#include <gtest/gtest.h>

#include <cstdlib>

#include "stub_runner.h"

using testing_support::Process;
using testing_support::Selfx;
using testing_support::ScratchFolder;

namespace {

// Over the 1 MB from which the bar is shown, in two files.
void write_inputs(const ScratchFolder& folder)
{
    std::string big;
    for (int i = 0; big.size() < (1200 << 10); ++i)
        big += "line " + std::to_string(i * 7919 % 10007) + " of the progress sample\r\n";
    folder.write("big.txt", big);
    folder.write("small.txt", std::string("a small file\r\n"));
}

TEST(MakeProgress, NotATerminalGivesPlainLinesAndQuietGivesNothing)
{
    ScratchFolder folder;
    write_inputs(folder);
    const Process plain = shell(folder, Selfx + " make OUT.EXE big.txt small.txt");
    ASSERT_EQ(plain.status, 0) << plain.out;
    EXPECT_EQ(plain.out.find('\r'), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("  BIG.TXT "), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("  SMALL.TXT "), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("OUT.EXE: 2 files"), std::string::npos) << plain.out;

    const Process quiet = shell(folder, Selfx + " make --quiet OUT2.EXE big.txt small.txt");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
}

TEST(MakeProgress, TerminalShowsTheBarThenTheLines)
{
    if (std::system("command -v script > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    ScratchFolder folder;
    write_inputs(folder);
    // script runs the command on a pseudo-terminal and copies what it showed.
    const std::string make = Selfx + " make OUT.EXE big.txt small.txt";
    const Process shown = shell(folder, "script -qec '" + make + "' /dev/null");
    ASSERT_EQ(shown.status, 0) << shown.out;
    const size_t bar = shown.out.find("\r[");
    const size_t full = shown.out.find("%  BIG.TXT");
    const size_t line = shown.out.find("  BIG.TXT ");
    ASSERT_NE(bar, std::string::npos) << shown.out;
    ASSERT_NE(full, std::string::npos) << shown.out;
    // The bar is erased before the file's line, which then starts the row.
    ASSERT_NE(line, std::string::npos) << shown.out;
    EXPECT_LT(full, line);
    EXPECT_EQ(shown.out.substr(line - 1, 1), "\r");

    // Small inputs get no bar, even on a terminal.
    const Process small = shell(folder, "script -qec '" + Selfx + " make OUT3.EXE small.txt' /dev/null");
    EXPECT_EQ(small.out.find("\r["), std::string::npos) << small.out;
}

// On a terminal narrower than the bar, each redraw still fits one line, so the carriage
// return that starts the next one goes back over all of it.
TEST(MakeProgress, ANarrowTerminalKeepsTheBarOnOneLine)
{
    if (std::system("command -v script > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    ScratchFolder folder;
    write_inputs(folder);
    for (int columns : {40, 20, 6}) {
        SCOPED_TRACE(columns);
        const std::string make = "stty cols " + std::to_string(columns) + " && " + Selfx + " make -m 2 OUT.EXE big.txt";
        const Process shown = shell(folder, "script -qec '" + make + "' /dev/null");
        ASSERT_EQ(shown.status, 0) << shown.out;
        size_t bars = 0;
        for (size_t at = shown.out.find('\r'); at != std::string::npos; at = shown.out.find('\r', at + 1)) {
            const size_t end = shown.out.find_first_of("\r\n", at + 1);
            const std::string drawn = shown.out.substr(at + 1, end == std::string::npos ? end : end - at - 1);
            if (drawn.find('%') == std::string::npos || drawn.find(" -> ") != std::string::npos)
                continue; // an erasure, or a file's line

            ++bars;
            EXPECT_LT(drawn.size(), static_cast<size_t>(columns)) << "\"" << drawn << "\"";
        }
        EXPECT_GT(bars, 0u) << shown.out;
    }
}

} // namespace
