// What the DOSBox runner reads back from its work folder: the BIOS tick count before
// and after the runs, which goes back to 0 at midnight, and each run's status as the
// errorlevel ladder echoed it.
#include <gtest/gtest.h>

#include "stub_runner.h"
#include "tool/dosbox/transcript.h"
#include "tool/dosbox/work_files.h"

using testing_support::ScratchFolder;
namespace work_files = dosbox::work_files;

TEST(DosboxTranscript, ClockTicksAcrossMidnightAndMissingReadings)
{
    const struct {
        const char* before;
        const char* after;
        std::optional<std::uint32_t> ticks;
    } cases[] = {
        {"1422638\r\n", "1422661\r\n", 23},
        {"1573039\r\n", "2\r\n", 3},  // 0x1800B0 ticks make a day
        {"5\r\n", "5\r\n", 0},
        {"5\r\n", nullptr, std::nullopt},
        {"5\r\n", "12x\r\n", std::nullopt},
        {"1573040\r\n", "2\r\n", std::nullopt},  // no count the BIOS gives
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + std::string(" ") + (c.after ? c.after : "(none)"));
        ScratchFolder work;
        work.write(work_files::ClockBefore, std::string(c.before));
        if (c.after)
            work.write(work_files::ClockAfter, std::string(c.after));
        EXPECT_EQ(dosbox::clock_ticks(work.path()), c.ticks);
    }
}

TEST(DosboxTranscript, StatusesUpToTheFirstRunThatRecordedNone)
{
    ScratchFolder work;
    work.write(work_files::status_of(1), std::string("0\r\n"));
    work.write(work_files::status_of(2), std::string("255 \r\n"));
    work.write(work_files::status_of(4), std::string("1\r\n"));
    EXPECT_EQ(dosbox::recorded_statuses(work.path(), 5), (std::vector<int>{0, 255}));
    EXPECT_EQ(dosbox::recorded_statuses(work.path(), 1), (std::vector<int>{0}));
    work.write(work_files::status_of(1), std::string(""));
    EXPECT_EQ(dosbox::recorded_statuses(work.path(), 5), std::vector<int>{});
}
