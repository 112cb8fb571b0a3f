// Names that DOSBox resolves to another directory or to a device, as a subdirectory
// and as an entry, extracted into C:\A\B\C\ with /R: each is refused, and nothing
// lands anywhere but in C:\A\B\C\. DOSBox drops the blanks of a name and climbs a
// directory for each dot after the first, so that "...." there is C:\ and ". ." is "..".
#include <gtest/gtest.h>

#include "side_by_side.h"

using namespace side_by_side;
using namespace testing_support;

namespace {

struct UnsafeName {
    std::string name;
    const char* label;
};
void PrintTo(const UnsafeName& c, std::ostream* os) { *os << testing::PrintToString(c.name); }

class DosUnsafeNames : public testing::TestWithParam<UnsafeName> {};

const std::string Refused = " - ERROR: unsafe file name\a";

// The good entry behind the refused one still comes out, where it belongs.
Outcome extracted(const std::vector<EntrySpec>& entries)
{
    Scenario s;
    s.tail = " C:\\A\\B\\C\\ /R";
    s.files["X.EXE"] = self_extracting(archive_of(entries));
    s.folders = {"A/B/C"};
    const Outcome dos = under_dosbox(s);
    expect_same(dos, on_host(s));
    EXPECT_EQ(dos.status, 1);
    const std::map<std::string, Bytes> drive = {{"X.EXE", s.files.at("X.EXE")}, {"A/", {}}, {"A/B/", {}},
                                                {"A/B/C/", {}}, {"A/B/C/Z.TXT", bytes_of("z\r\n")}};
    EXPECT_EQ(dos.drive, drive);
    return dos;
}

TEST_P(DosUnsafeNames, AsSubdirectoryAreRefusedWithTheirFiles)
{
    EntrySpec sub;
    sub.method = 30;
    sub.name = GetParam().name;
    EntrySpec end;
    end.method = 31;
    const Outcome dos = extracted({sub, stored("ESC.TXT", "x\r\n"), end, stored("Z.TXT", "z\r\n")});
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + "\r\nProcessing subdirectory file: " +
                               GetParam().name + Refused + progress_line(2, "Z.TXT"));
}

TEST_P(DosUnsafeNames, AsEntryAreRefused)
{
    const Outcome dos = extracted({stored(GetParam().name, "x\r\n"), stored("Z.TXT", "z\r\n")});
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\X.EXE") + progress_line(2, GetParam().name) + Refused +
                               progress_line(2, "Z.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    Names, DosUnsafeNames,
    testing::Values(UnsafeName{"...", "ThreeDots"}, UnsafeName{"....", "FourDots"},
                    UnsafeName{".....", "FiveDots"}, UnsafeName{".............", "ThirteenDots"},
                    UnsafeName{". .", "DotBlankDot"}, UnsafeName{".. .", "TwoDotsBlankDot"},
                    UnsafeName{". ..", "DotBlankTwoDots"}, UnsafeName{".. ", "TwoDotsBlank"},
                    UnsafeName{"..  ", "TwoDotsTwoBlanks"}, UnsafeName{" ..", "BlankTwoDots"},
                    UnsafeName{". . .", "ThreeDotsBlanksBetween"},
                    // These land in C:\A\B\C\ itself, not in a subdirectory of it.
                    UnsafeName{" .", "BlankDot"}, UnsafeName{"   ", "BlanksOnly"},
                    // Devices once the blanks are gone.
                    UnsafeName{" NUL", "BlankNul"}, UnsafeName{"C ON", "ConWithBlank"}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace
