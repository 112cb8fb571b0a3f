/*
 * Runs a self-extracting program with a switch that asks for help and compares what reaches the
 * console. Each test builds its own scratch folder and an archive with no entries, so the output
 * is the banner and the help alone. The first test compares the text whole; the second cuts it at
 * the options block and checks the paragraphs on either side.
 */
#include <gtest/gtest.h>

#include "platform/console.h"
#include "stub_runner.h"

using namespace testing_support;

TEST(Help, UnknownSwitchShowsBannerAndHelpWithStatusZero)
{
    ScratchFolder folder;
    folder.write("SELFX.EXE", self_extracting({0x1A, 0x00}));
    StubRun r = run_in(folder, "SELFX.EXE", " /H");
    std::string help(text::HelpText);
    // The stored text ends at a 0xFF byte, which is not printed, so the expected text is cut
    // there.
    help.resize(help.find('\xff'));
    EXPECT_EQ(r.console, banner() + help);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console.find('\a'), std::string::npos);
}

// The options block is fixed word for word; the paragraphs around it keep their shape:
// an empty first line, two empty lines before the block, one after it, and two
// lines on licensing at the end.
TEST(Help, OptionsBlockStandsBetweenTheContactAndLicensingParagraphs)
{
    const std::string options =
        "Command line options: [filespecs...] [d:\\outpath] [/R][/P][/Q][/T][/5] [/Gpswd]\r\n"
        "\r\n"
        "\t\t/R   specifies reuse existing files\r\n"
        "\t\t/P   extracts files to standard output\r\n"
        "\t\t/Q   suppresses beeps and bells\r\n"
        "\t\t/T   test archive integrity only\r\n"
        "\t\t/5   do not create subdirectories\r\n"
        "\t\t/G   supplies encryption password, e.g. /Gpswd\r\n"
        "\r\n"
        "\t\tfilespecs may contain * and ? wildcards\r\n"
        "\t\tdrive and path are optional\r\n";
    ScratchFolder folder;
    folder.write("SELFX.EXE", self_extracting({0x1A, 0x00}));
    StubRun r = run_in(folder, "SELFX.EXE", " /?");
    ASSERT_EQ(r.console.compare(0, banner().size(), banner()), 0);
    const std::string help = r.console.substr(banner().size());

    // The first line end closes the last contact line and the next two are the empty lines; the
    // one after the options is the empty line below them.
    const size_t at = help.find("\r\n\r\n\r\n" + options + "\r\n");
    ASSERT_NE(at, std::string::npos);
    const std::string contact = help.substr(0, at + 2);
    // Skips the three line ends (6 bytes), the block and the empty line after it (2).
    const std::string licensing = help.substr(at + 6 + options.size() + 2);

    auto lines = [](const std::string& text) {
        std::vector<std::string> out;
        // Text after the last line end is dropped, so the licensing paragraph's ending is checked
        // separately below.
        for (size_t from = 0, end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
            out.push_back(text.substr(from, end - from));
        return out;
    };
    const std::vector<std::string> c = lines(contact);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0], "");
    EXPECT_FALSE(c[1].empty());
    EXPECT_EQ(c[2], "");
    for (int i : {3, 4})
        EXPECT_TRUE(c[i].size() > 2 && c[i].compare(0, 2, "\t\t") == 0 && c[i][2] != '\t') << c[i];

    const std::vector<std::string> l = lines(licensing);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[1].back(), ' '); // the second line is padded with blanks
    EXPECT_EQ(licensing.substr(licensing.size() - 2), "\r\n");
    EXPECT_NE(licensing.find("MIT"), std::string::npos);
}
