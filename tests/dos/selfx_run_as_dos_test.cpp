// `selfx run` as a user types it, beside SELFX.EXE under DOSBox: the program's own
// path, the case of the names it creates and the signatures DOS loads are DOS's.
#include <gtest/gtest.h>

#include "side_by_side.h"

using namespace side_by_side;
using namespace testing_support;

namespace {

Scenario program(const std::string& name, const Bytes& exe, const std::string& tail)
{
    Scenario s;
    s.program = name;
    s.tail = tail;
    s.files[name] = exe;
    return s;
}

} // namespace

TEST(SelfxRunAsDos, TheArchiveLineShowsTheProgramsFullPath)
{
    const Scenario s = program("T.EXE", self_extracting(archive_of({stored("A.TXT", "alpha")})), " /T");
    const Outcome dos = under_dosbox(s);
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\T.EXE", true) + progress_line(2, "A.TXT") + " - okay");
    expect_same(dos, by_selfx_run(s));
}

TEST(SelfxRunAsDos, LowerCaseEntryNamesAreCreatedInCapitals)
{
    Scenario s = program("X.EXE", self_extracting(archive_of({stored("abc.txt", "one"), stored("Mixed.Txt", "two")})),
                         "");
    s.files["KEEP.TXT"] = bytes_of("kept");
    const Outcome dos = under_dosbox(s);
    EXPECT_EQ(dos.drive.count("ABC.TXT"), 1u);
    EXPECT_EQ(dos.drive.count("MIXED.TXT"), 1u);
    expect_same(dos, by_selfx_run(s));
    // An existing file of another case is the same file to DOS: asked about, kept.
    Scenario again = s;
    again.files["abc.txt"] = bytes_of("old");
    again.keys = "n~";
    again.tail = " ABC.TXT";
    expect_same(under_dosbox(again), by_selfx_run(again));
}

TEST(SelfxRunAsDos, AZmSignatureIsLoadedAndJudgedByTheStub)
{
    Bytes exe = self_extracting(archive_of({stored("A.TXT", "alpha")}));
    exe[0] = 'Z';
    exe[1] = 'M';
    const Scenario s = program("ZM.EXE", exe, "");
    const Outcome dos = under_dosbox(s);
    EXPECT_EQ(dos.console, banner() + archive_line("C:\\ZM.EXE") + "\r\nBad header signature on C:\\ZM.EXE" +
                               std::string(1, '\0') + "\a");
    EXPECT_EQ(dos.status, 1);
    expect_same(dos, by_selfx_run(s));
}
