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
    help.resize(help.find('\xff'));
    EXPECT_EQ(r.console, banner() + help);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console.find('\a'), std::string::npos);
}
