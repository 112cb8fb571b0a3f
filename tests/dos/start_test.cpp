// The first steps of a run under DOSBox, whose processor is a 386 or later: the
// processor check lets it through to the program, and the self-check of the image on
// disk, made by the entry code before it unpacks, says what the host's says.
#include <gtest/gtest.h>

#include "platform/memory_plan.h"
#include "side_by_side.h"

using namespace side_by_side;
using testing_support::banner;

TEST(DosStart, A386PassesTheProcessorCheck)
{
    const Scenario s = bare_stub(" /H");
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));
    EXPECT_EQ(dos.console.rfind(banner(), 0), 0u) << dos.console;
    EXPECT_EQ(dos.console.find("processor"), std::string::npos);
    EXPECT_EQ(dos.status, 0);
}

// A byte of the descriptor, of the built-in name, of the packed program and the last
// byte of the image: each fails the check before anything is unpacked.
TEST(DosStart, DamagedImageFailsTheSelfCheck)
{
    for (size_t at : {8u, 0x50u, 0x400u, plan::StubImageLength - 1u}) {
        Bytes stub = selfx_exe();
        stub[32 + at] ^= 0x04;
        const Scenario s = bare_stub("", stub);
        const Outcome dos = under_dosbox(s);
        expect_same(dos, on_host(s));
        EXPECT_EQ(dos.console, "\r\nProgram image damaged: self-check failed.\a") << at;
        EXPECT_EQ(dos.status, 1) << at;
    }
}
