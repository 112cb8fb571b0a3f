// The first steps of a run under DOSBox, whose processor is a 386 or later: the
// processor check lets it through to the program.
#include <gtest/gtest.h>

#include "side_by_side.h"

using namespace side_by_side;
using testing_support::banner;

TEST(DosStart, A386PassesTheProcessorCheck)
{
    Scenario s;
    s.program = "SELFX.EXE";
    s.tail = " /H";
    s.files["SELFX.EXE"] = selfx_exe();
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));
    EXPECT_EQ(dos.console.rfind(banner(), 0), 0u) << dos.console;
    EXPECT_EQ(dos.console.find("processor"), std::string::npos);
    EXPECT_EQ(dos.status, 0);
}
