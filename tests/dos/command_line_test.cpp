// The bare SELFX.EXE under DOSBox and on the host: the help screen and the
// filespecs that end the run before the archive is opened.
#include <gtest/gtest.h>

#include "platform/console.h"
#include "side_by_side.h"

using namespace side_by_side;
using testing_support::banner;

TEST(DosCommandLine, UnknownSwitchShowsBannerAndHelpWithStatusZero)
{
    const Scenario s = bare_stub(" /H");
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    std::string help(text::HelpText);
    help.resize(help.find('\xff'));
    EXPECT_EQ(dos.console, banner() + help);
    EXPECT_EQ(dos.status, 0);
    EXPECT_EQ(dos.console.find('\a'), std::string::npos);
}

struct BadFilespec {
    const char* tail;
    bool bell;
    const char* name;
};
void PrintTo(const BadFilespec& c, std::ostream* os) { *os << '"' << c.tail << '"'; }

class DosInvalidFilespec : public testing::TestWithParam<BadFilespec> {};

TEST_P(DosInvalidFilespec, EndsTheRunWithStatusOne)
{
    const Scenario s = bare_stub(GetParam().tail);
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));

    EXPECT_EQ(dos.console, banner() + "\r\nInvalid filespec(s)" + (GetParam().bell ? "\a" : ""));
    EXPECT_EQ(dos.status, 1);
}

// /Q silences the bell wherever it stands, since switches are read before filespecs.
INSTANTIATE_TEST_SUITE_P(Tails, DosInvalidFilespec,
                         testing::Values(BadFilespec{" A*B", true, "ByteAfterStar"},
                                         BadFilespec{" ABCDEFGHI", true, "NineByteName"},
                                         BadFilespec{" ABCDEFGH.TXTX", true, "FourByteExtension"},
                                         BadFilespec{" A*B /Q", false, "ByteAfterStarQuiet"},
                                         BadFilespec{" /q ABCDEFGHI", false, "NineByteNameQuiet"},
                                         BadFilespec{" X.TXT ABCDEFGH.TXTX -Q", false, "FourByteExtensionQuiet"}),
                         [](const auto& info) { return std::string(info.param.name); });
